#!/usr/bin/env bash
# The remote test tier: runs one test binary against an SFTP server (sshd) and an
# S3-compatible server (s3rver over TLS), both on 127.0.0.1 only, both started here and
# stopped here by their process identifiers, whatever way the binary ends.
#
# Usage: tests/tiers/remote.sh <test binary> [arguments for the binary]
#
# Needs root (sshd serves as a test account of its own) and what scripts/install-deps.sh
# installs: openssh-server and openssh-client, openssl (for the throwaway certificate),
# Node 20, and the npm package s3rver@3.7.1 in /var/cache/stowlark-test.
#
# Environment given to the test binary:
#   STOWLARK_TEST_SFTP_LOCATION_PREFIX  restic location of the served folder,
#                                       "sftp:stowlark-sftp:/…/sftp"; append "/<name>"
#   STOWLARK_TEST_SFTP_COMMAND          value for restic's "-o sftp.command=…"
#                                       ("ssh -F <own config> stowlark-sftp -s sftp")
#   STOWLARK_TEST_SFTP_ROOT             the served folder in the local file system
#   STOWLARK_TEST_SFTP_PID              process identifier of the sshd listener
#   STOWLARK_TEST_SFTP_HOST_CONFIG      the ssh configuration lines that reach the server
#                                       (host, port, user, known host key) without a key, for
#                                       a test that signs in with a key of its own
#   STOWLARK_TEST_SFTP_AUTHORIZED_KEYS  the server's authorized keys; a test may add its own
#   STOWLARK_TEST_S3_ENDPOINT           "https://127.0.0.1:<port>"
#   STOWLARK_TEST_S3_BUCKET             a bucket that exists ("stowlark-test")
#   STOWLARK_TEST_S3_CA_FILE            the server's certificate; restic needs it as
#                                       SSL_CERT_FILE
#   STOWLARK_TEST_S3_ACCESS_KEY_ID      access-key pair for AWS_ACCESS_KEY_ID and
#   STOWLARK_TEST_S3_SECRET_ACCESS_KEY  AWS_SECRET_ACCESS_KEY (s3rver accepts any secret)
#   STOWLARK_TEST_S3_PID                process identifier of the s3rver process
# A test may stop either server mid-run through its identifier (tests/support/RemoteServers).
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 <test binary> [arguments]" >&2
    exit 2
fi
binary=$1
shift

s3rver_version=3.7.1
bucket=stowlark-test

fail() {
    echo "remote tier: $*" >&2
    exit 1
}

# --- what the tier needs ----------------------------------------------------------------

. "$(dirname "$0")/require.sh"
require_root remote "starts an SSH server that serves a test account of its own"
require_commands remote "/usr/sbin/sshd openssh-server" "ssh openssh-client" "sftp openssh-client" \
    "ssh-keygen openssh-client" "openssl openssl" "node nodejs"
# Where scripts/install-deps.sh puts it.
s3rver_main=/var/cache/stowlark-test/s3rver-$s3rver_version/node_modules/s3rver/bin/s3rver.js
[ -f "$s3rver_main" ] ||
    fail "missing the npm module s3rver@$s3rver_version ($s3rver_main); install everything the tests need with: sudo ./scripts/install-deps.sh"

# --- the test account -------------------------------------------------------------------

# Made by scripts/install-deps.sh; made here under a lock when it is still missing.
. "$(dirname "$0")/sftp-account.sh"
sftp_account_ready "remote tier"
sftp_user=$sftp_account

# --- servers ----------------------------------------------------------------------------

work=$(mktemp -d /tmp/stowlark-remote.XXXXXX)
chmod 755 "$work" # the test account walks through it to its served folder
sftp_pid=
s3_pid=

# stop_tree ends a server and whatever it forked (sshd's per-connection processes), by
# their identifiers, and reaps the server.
stop_tree() {
    local pid=$1 child
    [ -n "$pid" ] || return 0
    for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do
        stop_tree "$child"
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    stop_tree "$sftp_pid"
    stop_tree "$s3_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# free_port is a port nobody listens on now. Another process may take it before sshd, which
# cannot be given port 0, binds it: start_sshd then tries again with another.
free_port() {
    node -e 'const s = require("net").createServer();
             s.listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });'
}

# A machine busy with other work starts a server slowly: each gets a minute of pauses.
pauses=1200
pause=0.05

# (a) sshd with its own host key, one authorized client key and internal sftp.
mkdir -p /run/sshd # sshd's privilege-separation folder
mkdir -m 700 "$work/keys"
ssh-keygen -q -t ed25519 -N '' -f "$work/keys/host" -C stowlark-test-host
ssh-keygen -q -t ed25519 -N '' -f "$work/keys/client" -C stowlark-test-client
cp "$work/keys/client.pub" "$work/authorized_keys"
chmod 644 "$work/authorized_keys"
mkdir "$work/sftp"
chown "$sftp_user" "$work/sftp"
# start_sshd starts sshd on a free port and waits until it listens, which its PID file tells:
# sshd writes it once its listening socket is bound. It answers 1 when another process took
# the port first.
start_sshd() {
    sftp_port=$(free_port)
    rm -f "$work/sshd.pid"
    cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1:$sftp_port
HostKey $work/keys/host
PidFile $work/sshd.pid
UsePAM no
StrictModes no
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
AuthorizedKeysFile $work/authorized_keys
AllowUsers $sftp_user
Subsystem sftp internal-sftp
LogLevel ERROR
EOF
    /usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
    sftp_pid=$!
    for _ in $(seq 1 $pauses); do
        [ -s "$work/sshd.pid" ] && return 0
        if ! kill -0 "$sftp_pid" 2>/dev/null; then
            wait "$sftp_pid" 2>/dev/null || true
            sftp_pid=
            grep -q "Address already in use" "$work/sshd.log" && return 1
            fail "sshd did not start: $(cat "$work/sshd.log")"
        fi
        sleep $pause
    done
    fail "sshd did not listen on port $sftp_port: $(cat "$work/sshd.log")"
}
for attempt in $(seq 1 10); do
    start_sshd && break
    [ "$attempt" -lt 10 ] || fail "sshd found no free port: $(cat "$work/sshd.log")"
done
echo "127.0.0.1 $(cut -d' ' -f1-2 "$work/keys/host.pub")" >"$work/known_hosts"
# What reaches the server, apart from the key: a test that signs in with a key of its own
# names its key after these lines.
cat >"$work/ssh_host_config" <<EOF
    HostName 127.0.0.1
    Port $sftp_port
    User $sftp_user
    UserKnownHostsFile $work/known_hosts
    GlobalKnownHostsFile /dev/null
    StrictHostKeyChecking yes
    HostKeyAlias 127.0.0.1
    BatchMode yes
    LogLevel ERROR
EOF
{
    echo "Host stowlark-sftp"
    cat "$work/ssh_host_config"
    echo "    IdentityFile $work/keys/client"
    echo "    IdentitiesOnly yes"
} >"$work/ssh_config"
sftp -q -F "$work/ssh_config" -b /dev/null stowlark-sftp >/dev/null 2>"$work/sftp-check.log" ||
    fail "sftp login failed: $(cat "$work/sftp-check.log" "$work/sshd.log")"

# (b) s3rver over TLS with a throwaway certificate for 127.0.0.1.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$work/keys/s3.key" -out "$work/s3.crt" >/dev/null 2>&1 ||
    fail "could not make the certificate"
mkdir "$work/s3"
# s3rver takes a port of the system's choosing and says which once it listens. Its log is
# made first: the background job may open it only after the first look.
: >"$work/s3rver.log"
node "$s3rver_main" --silent --address 127.0.0.1 --port 0 --directory "$work/s3" \
    --key "$work/keys/s3.key" --cert "$work/s3.crt" --configure-bucket "$bucket" \
    >"$work/s3rver.log" 2>&1 &
s3_pid=$!
s3_port=
for _ in $(seq 1 $pauses); do
    s3_port=$(sed -n 's/^S3rver listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$work/s3rver.log")
    [ -n "$s3_port" ] && break
    kill -0 "$s3_pid" 2>/dev/null || fail "s3rver did not start: $(cat "$work/s3rver.log")"
    sleep $pause
done
[ -n "$s3_port" ] || fail "s3rver did not listen: $(cat "$work/s3rver.log")"

# --- the test binary --------------------------------------------------------------------

export STOWLARK_TEST_SFTP_LOCATION_PREFIX="sftp:stowlark-sftp:$work/sftp"
export STOWLARK_TEST_SFTP_COMMAND="ssh -F $work/ssh_config stowlark-sftp -s sftp"
export STOWLARK_TEST_SFTP_ROOT="$work/sftp"
export STOWLARK_TEST_SFTP_PID=$sftp_pid
export STOWLARK_TEST_SFTP_HOST_CONFIG="$work/ssh_host_config"
export STOWLARK_TEST_SFTP_AUTHORIZED_KEYS="$work/authorized_keys"
export STOWLARK_TEST_S3_ENDPOINT="https://127.0.0.1:$s3_port"
export STOWLARK_TEST_S3_BUCKET=$bucket
export STOWLARK_TEST_S3_CA_FILE="$work/s3.crt"
export STOWLARK_TEST_S3_ACCESS_KEY_ID=S3RVER
export STOWLARK_TEST_S3_SECRET_ACCESS_KEY=S3RVER
export STOWLARK_TEST_S3_PID=$s3_pid

status=0
"$binary" "$@" || status=$?
exit $status
