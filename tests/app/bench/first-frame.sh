#!/bin/sh
# first-frame.sh PROGRAM [STARTS] [BUSY] tells what the screen shows of the main window from
# the moment it is mapped, grabbed every 50 ms, over STARTS starts (9 by default) of PROGRAM
# (the installed program, or the build's), in a desktop-like session of its own: a virtual
# display with a window manager and a private session bus, a home of its own holding two paused
# local destinations (so the window opens on the Dashboard, and nothing is backed up). BUSY
# "busy" runs one busy loop for each processor beside it. first-frame.py starts the program,
# grabs and tells; FIRST_FRAME_KEEP=1 keeps the grabs (PNG) and the folder. Not a test: a
# test waits for the program's own signal, and this one times what the user sees.
set -eu

program=$(realpath "$1")
starts=${2:-9}
load=${3:-idle}
here=$(dirname "$(realpath "$0")")
root=$(mktemp -d "${TMPDIR:-/tmp}/stowlark-first-frame.XXXXXX")
xvfb=""
manager=""
loops=""
cleanup() {
    for loop in $loops; do kill "$loop" 2>/dev/null || true; done
    [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    [ -n "${FIRST_FRAME_KEEP:-}" ] || rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -m 0700 "$root/runtime" "$root/home" "$root/data" "$root/config" "$root/cache" \
    "$root/data/Stowlark" "$root/vault-a" "$root/vault-b" "$root/home/Documents"
export XDG_RUNTIME_DIR="$root/runtime" HOME="$root/home" XDG_DATA_HOME="$root/data"
export XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
unset DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY \
    GNOME_KEYRING_CONTROL SSH_AUTH_SOCK AT_SPI_BUS_ADDRESS STOWLARK_SUPPORT_DIR

destination() {
    cat <<EOF
{"id": {"rawValue": "$1"}, "name": "$2", "backend": {"localFolder": {"path": "$3"}},
 "createdAt": "2026-01-01T00:00:00Z", "isPaused": true, "structureCheckIntervalDays": 7,
 "readDataCheckIntervalDays": 30, "readDataPercentage": 5, "restoreDrillIntervalDays": 30,
 "drillFileCount": 5}
EOF
}
a=11111111-2222-4333-8444-555555555555
b=11111111-2222-4333-8444-666666666666
cat >"$root/data/Stowlark/repositories.json" <<EOF
{"repositories": [$(destination $a "Vault A" "$root/vault-a"),
                  $(destination $b "Vault B" "$root/vault-b")],
 "schemaVersion": 1,
 "sourceSets": [{"id": {"rawValue": "11111111-2222-4333-8444-777777777777"},
   "name": "Documents", "paths": ["$root/home/Documents"],
   "excludes": {"patterns": [], "caseInsensitivePatterns": [], "excludeTaggedCaches": false,
                "excludeCloudPlaceholders": false, "excludeIfPresent": []},
   "destinationIDs": [{"rawValue": "$a"}, {"rawValue": "$b"}],
   "schedule": {"manual": {}}, "isEnabled": true, "stayOnOneFileSystem": false}]}
EOF

. "$here/../../tiers/desktop.sh"
start_desktop first-frame.sh
echo "first-frame.sh: working in $root on display $DISPLAY; $starts starts, $load"
if [ "$load" = busy ]; then
    for _ in $(seq "$(nproc)"); do
        sh -c 'while :; do :; done' &
        loops="$loops $!"
    done
fi
# The grabs run before the busy loops (where the user is allowed to raise them), so that the
# watch is not what comes late: the program and the display compete as they would.
dbus-run-session --config-file="$here/../../tiers/session-bus.conf" -- \
    nice -n -10 /usr/bin/python3 "$here/first-frame.py" "$program" "$root" "$starts"
