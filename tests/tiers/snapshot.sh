#!/usr/bin/env bash
# The snapshot tier: runs one test binary, as root, against a small btrfs file system of its
# own: a sparse image file, loop-mounted, holding one subvolume with a few files. The image
# is unmounted and removed whatever way the binary ends.
#
# Usage: tests/tiers/snapshot.sh <test binary> [arguments for the binary]
#
# Needs root and btrfs-progs (installed by scripts/install-deps.sh).
#
# Environment given to the test binary:
#   STOWLARK_TEST_BTRFS_MOUNT      the mounted file system's top folder (its top subvolume);
#                                  tests make their own folders here
#   STOWLARK_TEST_BTRFS_SUBVOLUME  a subvolume below it holding documents/readme.txt
#                                  ("hello from the subvolume") and photos/a.jpg
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 <test binary> [arguments]" >&2
    exit 2
fi
binary=$1
shift

fail() {
    echo "snapshot tier: $*" >&2
    exit 1
}

. "$(dirname "$0")/require.sh"
require_root snapshot "loop-mounts a btrfs image"
require_commands snapshot "mkfs.btrfs btrfs-progs" "btrfs btrfs-progs"

work=$(mktemp -d /tmp/stowlark-snapshot.XXXXXX)
mount_point="$work/mnt"

cleanup() {
    if mountpoint -q "$mount_point" 2>/dev/null; then
        # The loop device goes with the unmount; a lazy unmount when something still holds it.
        umount "$mount_point" 2>/dev/null || umount -l "$mount_point" || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

truncate -s 300M "$work/image"
mkfs.btrfs -q "$work/image" >/dev/null 2>&1 || fail "mkfs.btrfs failed"
mkdir "$mount_point"
mount -o loop "$work/image" "$mount_point" || fail "could not loop-mount the image"
# Other users may pass through, so that a refused removal is refused for want of rights
# to delete, not to reach, the snapshot.
chmod 755 "$work" "$mount_point"

subvolume="$mount_point/source"
btrfs subvolume create "$subvolume" >/dev/null
mkdir "$subvolume/documents" "$subvolume/photos"
printf 'hello from the subvolume\n' >"$subvolume/documents/readme.txt"
head -c 65536 /dev/urandom >"$subvolume/photos/a.jpg"

export STOWLARK_TEST_BTRFS_MOUNT="$mount_point"
export STOWLARK_TEST_BTRFS_SUBVOLUME="$subvolume"

status=0
"$binary" "$@" || status=$?
exit $status
