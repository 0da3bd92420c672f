#!/bin/sh
# dbus.sh BINARY [ARGUMENTS...] runs a dbus-tier test binary on a private session bus of its
# own, on which the tests start python-dbusmock's stand-ins for system services
# (NetworkManager, power-profiles-daemon) and hand its address to the code under test. The
# user's own session and system buses are never reached.
set -eu

. "$(dirname "$0")/require.sh"
# The tests start Debian's interpreter, where python3-dbusmock lives, whatever python3 comes
# first on the search path.
require_commands dbus "dbus-run-session dbus" "/usr/bin/python3 python3"
if ! /usr/bin/python3 -c 'import dbusmock' 2>/dev/null; then
    echo "dbus tier: missing the Python module dbusmock (package python3-dbusmock); install everything the tests need with: sudo ./scripts/install-deps.sh" >&2
    exit 1
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/stowlark-dbus.XXXXXX")
trap 'rm -rf "$root"' EXIT
trap 'exit 130' INT TERM
mkdir -m 0700 "$root/runtime"
export XDG_RUNTIME_DIR="$root/runtime"
unset DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY

status=0
dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- "$@" || status=$?
exit "$status"
