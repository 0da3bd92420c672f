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

. "$(dirname "$0")/desktop.sh"
start_desktop atspi.sh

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
