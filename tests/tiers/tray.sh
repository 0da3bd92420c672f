#!/bin/sh
# tray.sh BINARY [ARGUMENTS...] runs a tray-tier test binary on a virtual display of its own
# (Xvfb) with a tray host (trayer) on it and on a private session bus, so that the tray icon
# is embedded as a desktop panel embeds it. The user's display and buses are never reached.
set -eu

. "$(dirname "$0")/require.sh"
require_commands tray "Xvfb xvfb" "trayer trayer" "dbus-run-session dbus"

root=$(mktemp -d "${TMPDIR:-/tmp}/stowlark-tray.XXXXXX")
xvfb=""
trayer=""
cleanup() {
    [ -n "$trayer" ] && kill "$trayer" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -m 0700 "$root/runtime"
export XDG_RUNTIME_DIR="$root/runtime"
unset DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY

# Xvfb picks a free display number and writes it once it accepts clients (waited for up to a
# minute of pauses: a machine busy with other work starts it slowly).
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$root/display" 2>"$root/xvfb.log" &
xvfb=$!
tries=0
while [ ! -s "$root/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$root/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
export DISPLAY=":$(cat "$root/display")"

# The tests wait for the tray selection themselves, so trayer need not be ready yet.
trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
    --transparent false --tint 0xd0d0d0 >"$root/trayer.log" 2>&1 &
trayer=$!

export QT_QPA_PLATFORM=xcb
status=0
dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- "$@" || status=$?
exit "$status"
