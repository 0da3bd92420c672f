#!/usr/bin/env bash
# The remote tier's SFTP test account, the one thing the tier needs outside its own temporary
# folder. scripts/install-deps.sh makes it once (it runs this file); the tier sources it and
# makes the account only when it is still missing, under a lock, since the tier's programs
# start together and a check-then-create races on a fresh machine. An account in a state
# this file did not make is never changed: the tier stops, naming what differs and how to
# mend it.
#
# Sourced:  sftp_account_ready TIER   makes the account when it is missing, then stops the
#                                     tier with one sentence when it is not as made here.
# Run:      sftp-account.sh           makes the account when it is missing (install-deps, as
#                                     root); its state is the tier's to check, so that an
#                                     account in another state stops only the remote tier.

sftp_account=stowlark-sftp
sftp_account_home=/
sftp_account_shell=/bin/sh
sftp_account_lock=/run/lock/stowlark-sftp-account.lock

sftp_account_stop() {
    echo "$1: $2" >&2
    exit 1
}

sftp_account_make() {
    local tier=$1
    if ! getent passwd "$sftp_account" >/dev/null; then
        mkdir -p "$(dirname "$sftp_account_lock")"
        (
            flock -w 300 9 || sftp_account_stop "$tier" "waited 5 minutes for $sftp_account_lock to make the test account $sftp_account; is another remote tier stuck holding it?"
            if ! getent passwd "$sftp_account" >/dev/null; then
                # "*" rather than useradd's locked "!": sshd refuses a locked account even
                # for key logins, and "*" still allows no password.
                useradd --system --no-create-home --home-dir "$sftp_account_home" \
                    --shell "$sftp_account_shell" --password '*' "$sftp_account" ||
                    sftp_account_stop "$tier" "could not make the test account $sftp_account (useradd failed; is this run as root?)"
            fi
        ) 9>"$sftp_account_lock" || exit 1
    fi
}

sftp_account_ready() {
    local tier=$1 home shell fields password expires mend
    mend="remove it with \"sudo userdel $sftp_account\" and run \"sudo ./scripts/install-deps.sh\", which makes it anew"
    sftp_account_make "$tier"

    IFS=: read -r _ _ _ _ _ home shell < <(getent passwd "$sftp_account")
    [ "$shell" = "$sftp_account_shell" ] ||
        sftp_account_stop "$tier" "the test account $sftp_account has the shell $shell, not $sftp_account_shell; set it with \"sudo usermod -s $sftp_account_shell $sftp_account\", or $mend."
    [ "$home" = "$sftp_account_home" ] ||
        sftp_account_stop "$tier" "the test account $sftp_account has the home folder $home, not $sftp_account_home; set it with \"sudo usermod -d $sftp_account_home $sftp_account\", or $mend."
    fields=$(getent shadow "$sftp_account") ||
        sftp_account_stop "$tier" "the test account $sftp_account has no entry in /etc/shadow; $mend."
    password=$(cut -d: -f2 <<<"$fields")
    expires=$(cut -d: -f8 <<<"$fields")
    case "$password" in
    '*') ;;
    '!'*) sftp_account_stop "$tier" "the test account $sftp_account is locked (its password field starts with \"!\"), and sshd refuses locked accounts; unlock it with \"sudo usermod -p '*' $sftp_account\", or $mend." ;;
    *) sftp_account_stop "$tier" "the test account $sftp_account has a password, which this tier never sets; clear it with \"sudo usermod -p '*' $sftp_account\", or $mend." ;;
    esac
    [ -z "$expires" ] ||
        sftp_account_stop "$tier" "the test account $sftp_account expires (day $expires since 1970), which this tier never sets; clear it with \"sudo chage -E -1 $sftp_account\", or $mend."
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    sftp_account_make install-deps
fi
