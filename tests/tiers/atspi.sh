#!/bin/sh
# atspi.sh PROGRAM [ARGUMENTS...] runs an atspi-tier test on a virtual display of its own (Xvfb)
# managed by a window manager (openbox, which activates and focuses windows as a desktop does),
# with a private session bus that carries the accessibility bus (at-spi-bus-launcher, which
# starts at-spi2-registryd) and a Secret Service (gnome-keyring-daemon, unlocked with a
# throwaway password), with home, data, configuration and cache folders of its own. The
# user's display, buses and keyring are never reached.
set -eu

root=$(mktemp -d "${TMPDIR:-/tmp}/stowlark-atspi.XXXXXX")
xvfb=""
manager=""
cleanup() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -m 0700 "$root/runtime" "$root/home" "$root/data" "$root/config" "$root/cache"
export XDG_RUNTIME_DIR="$root/runtime" HOME="$root/home" XDG_DATA_HOME="$root/data"
export XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
export STOWLARK_ATSPI_TIER_PASSWORD=stowlark-tier
unset DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY \
    GNOME_KEYRING_CONTROL SSH_AUTH_SOCK AT_SPI_BUS_ADDRESS

# Xvfb picks a free display number and writes it once it accepts clients (waited for up to a
# minute of pauses: a machine busy with other work starts it slowly). Without auto-repeat (-r):
# on a busy machine a typed key can stay down long enough to repeat ("stowllllark").
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -r 3>"$root/display" 2>"$root/xvfb.log" &
xvfb=$!
tries=0
while [ ! -s "$root/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "atspi.sh: Xvfb did not start:" >&2
        cat "$root/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
export DISPLAY=":$(cat "$root/display")"

# A user always has a window manager, and windows are activated and focused in another order
# without one. openbox reads its settings from the tier's own home and the system's defaults;
# it manages the display once it has named itself on the root window.
openbox --sm-disable >"$root/openbox.log" 2>&1 &
manager=$!
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ] || ! kill -0 "$manager" 2>/dev/null; then
        echo "atspi.sh: openbox did not start:" >&2
        cat "$root/openbox.log" >&2
        exit 1
    fi
    sleep 0.1
done

# Qt joins the accessibility bus only when asked to, whatever the desktop's setting.
export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export NO_AT_BRIDGE=0 GTK_MODULES=""

status=0
dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- sh -c '
    printf %s "$STOWLARK_ATSPI_TIER_PASSWORD" |
        gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
    keyring=$!
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    launcher=$!
    trap "kill \$keyring \$launcher 2>/dev/null; wait \$keyring \$launcher 2>/dev/null" EXIT

    # Ask the bus, not the services: a call to a service before its daemon has claimed its
    # name would start a second one through bus activation.
    for name in org.freedesktop.secrets org.a11y.Bus; do
        tries=0
        until dbus-send --session --print-reply --dest=org.freedesktop.DBus \
                /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$name" \
                2>/dev/null | grep -q "boolean true"; do
            tries=$((tries + 1))
            if [ "$tries" -gt 1200 ]; then
                echo "atspi.sh: $name did not appear on the session bus" >&2
                exit 1
            fi
            sleep 0.05
        done
    done

    "$@"
' atspi.sh "$@" || status=$?
exit "$status"
