# Sourced by the tier scripts: checks that what a tier needs is there before anything starts,
# and stops at once naming what is missing and how to install it. Tiers never install
# anything themselves (they run in parallel; parallel installs fight over the package lock).
#
# require_commands TIER "COMMAND PACKAGE" ...  stops when a COMMAND is not found, naming
#                                              its Debian PACKAGE.
# require_root TIER WHY                        stops when not run as root.

require_commands() {
    _tier=$1
    shift
    _missing=""
    for _pair in "$@"; do
        _command=${_pair% *}
        _package=${_pair#* }
        if ! command -v "$_command" >/dev/null 2>&1 && [ ! -x "$_command" ]; then
            _missing="$_missing $_command (package $_package),"
        fi
    done
    if [ -n "$_missing" ]; then
        echo "$_tier tier: missing${_missing%,}; install everything the tests need with: sudo ./scripts/install-deps.sh" >&2
        exit 1
    fi
}

require_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "$1 tier: needs root, since it $2; run it as root (sudo ctest -L $1)." >&2
        exit 1
    fi
}
