#!/bin/sh
# keychain.sh BINARY [ARGUMENTS...] runs a keychain-tier test binary against a Secret Service
# of its own: a private session bus with gnome-keyring-daemon, unlocked with a throwaway
# password, keeping its keyrings in a private temporary home that is removed afterwards. The
# user's own bus and keyring are never reached.
set -eu

. "$(dirname "$0")/require.sh"
require_commands keychain "dbus-run-session dbus" "dbus-send dbus" "gnome-keyring-daemon gnome-keyring" \
    "xvfb-run xvfb" "xdotool xdotool" "/usr/libexec/gcr-prompter gcr"

root=$(mktemp -d "${TMPDIR:-/tmp}/stowlark-keychain.XXXXXX")
trap 'rm -rf "$root"' EXIT
trap 'exit 130' INT TERM
mkdir -m 0700 "$root/runtime" "$root/home" "$root/data" "$root/config" "$root/cache"

# gnome-keyring-daemon refuses a runtime folder that others can read, and keeps its
# keyrings under XDG_DATA_HOME.
export XDG_RUNTIME_DIR="$root/runtime" HOME="$root/home" XDG_DATA_HOME="$root/data"
export XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
# The tests read the keyring's password to unlock it again after locking it.
export STOWLARK_KEYCHAIN_TIER_PASSWORD=stowlark-tier
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

status=0
dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- sh -c '
    # In the foreground the daemon stays our child, so it is stopped with the tests; with
    # --unlock it creates the "login" collection with the password read from standard input
    # and makes it the default, without a prompt.
    printf %s "$STOWLARK_KEYCHAIN_TIER_PASSWORD" |
        gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
    keyring=$!
    trap "kill \$keyring 2>/dev/null; wait \$keyring" EXIT

    # Ask the bus, not the service: a call to the service before the daemon has claimed
    # its name would start a second, locked daemon through bus activation.
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
            grep -q "boolean true"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 1200 ]; then
            echo "keychain.sh: gnome-keyring-daemon did not start" >&2
            exit 1
        fi
        sleep 0.05
    done
    if ! dbus-send --session --print-reply --dest=org.freedesktop.secrets \
            /org/freedesktop/secrets org.freedesktop.Secret.Service.ReadAlias string:default |
            grep -q "/org/freedesktop/secrets/collection/login"; then
        echo "keychain.sh: the private keyring has no default collection" >&2
        exit 1
    fi

    "$@"
' keychain.sh "$@" || status=$?
exit "$status"
