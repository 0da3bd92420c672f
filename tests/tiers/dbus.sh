#!/bin/sh
# dbus.sh BINARY [ARGUMENTS...] runs a dbus-tier test binary on a private session bus of its
# own, on which the tests start python-dbusmock's stand-ins for system services
# (NetworkManager, power-profiles-daemon) and hand its address to the code under test. The
# user's own session and system buses are never reached.
set -eu

root=$(mktemp -d "${TMPDIR:-/tmp}/stowlark-dbus.XXXXXX")
trap 'rm -rf "$root"' EXIT
trap 'exit 130' INT TERM
mkdir -m 0700 "$root/runtime"
export XDG_RUNTIME_DIR="$root/runtime"
unset DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY

status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
