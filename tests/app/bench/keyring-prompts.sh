#!/bin/sh
# keyring-prompts.sh PROGRAM SECONDS [idle|press] counts the keyring's unlock prompts the
# program makes in a desktop-like session of its own: a virtual display with a window manager,
# a private session bus carrying the accessibility bus, gnome-keyring-daemon holding the two
# destinations' passwords in a login keyring that is locked (as after a login that did not
# unlock it), and the desktop's prompter (gcr-prompter, started by the bus when the keyring
# asks for it). keyring-prompts.py does the counting; it prints what it saw. Needs the gcr
# package for the prompter; nothing else of the project needs it.
set -eu

program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
root=$(mktemp -d "${TMPDIR:-/tmp}/stowlark-prompts.XXXXXX")
xvfb=""
manager=""
cleanup() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    [ -n "${STOWLARK_PROMPTS_KEEP:-}" ] || rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -m 0700 "$root/runtime" "$root/home" "$root/data" "$root/config" "$root/cache" \
    "$root/services"
export XDG_RUNTIME_DIR="$root/runtime" HOME="$root/home" XDG_DATA_HOME="$root/data"
export XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
unset DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY \
    GNOME_KEYRING_CONTROL SSH_AUTH_SOCK AT_SPI_BUS_ADDRESS

# The bus starts the prompter on demand, as a desktop's does, and nothing else.
cp /usr/share/dbus-1/services/org.gnome.keyring.SystemPrompter.service "$root/services/"
sed "s|</busconfig>|  <servicedir>$root/services</servicedir>\n</busconfig>|" \
    "$here/../../tiers/session-bus.conf" >"$root/bus.conf"

. "$here/../../tiers/desktop.sh"
start_desktop keyring-prompts.sh
echo "keyring-prompts.sh: working in $root on display $DISPLAY"
dbus-run-session --config-file="$root/bus.conf" -- \
    /usr/bin/python3 "$here/keyring-prompts.py" "$program" "$root" "$2" "${3:-idle}"
