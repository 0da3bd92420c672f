/*
 * Runs RemovableDisks and isMountPoint against real mounts: a btrfs mount and subvolume from the
 * snapshot support, and a tmpfs mounted over a temporary volume folder with mount(2), which needs
 * the right to mount.
 */
#include "core/system/RemovableDisks.hpp"

#include "tests/support/SnapshotTier.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

TEST(RemovableDisksSnapshotTest, AMountIsToldFromASubvolumeAndAFolder) {
    // A btrfs subvolume is numbered as a device of its own, yet mounted it is not.
    EXPECT_TRUE(isMountPoint(test::btrfsMount()));
    EXPECT_FALSE(isMountPoint(test::btrfsSubvolume()));
    EXPECT_FALSE(isMountPoint(test::btrfsSubvolume() / "documents"));
}

TEST(RemovableDisksSnapshotTest, AnUnmountedDiskWhoseFolderStaysIsAbsent) {
    const test::TemporaryFolder root;
    const auto volume = root / "media/ann/Travel";
    fs::create_directories(volume);
    // The real isMountPoint serves as the mount test, with the temporary folder as the system
    // root.
    const RemovableDisks disks("ann", isMountPoint, root.path());
    EXPECT_FALSE(disks.diskOfFolderIsPresent(volume / "restic")) << "a folder, not a disk";

    // The answers are taken while mounted and checked only after umount, so a failed expectation
    // cannot leave the tmpfs mounted.
    ASSERT_EQ(::mount("stowlark-test", volume.c_str(), "tmpfs", 0, "size=1m"), 0)
        << std::strerror(errno);
    const bool mounted = disks.diskOfFolderIsPresent(volume / "restic");
    const auto found = disks.mountedVolume("Travel");
    ASSERT_EQ(::umount(volume.c_str()), 0) << std::strerror(errno);
    EXPECT_TRUE(mounted);
    EXPECT_EQ(found, volume);

    // The folder outlives the umount, so absence must come from the mount test and not from a
    // missing folder.
    ASSERT_TRUE(fs::is_directory(volume));
    EXPECT_FALSE(disks.diskOfFolderIsPresent(volume / "restic"));
    EXPECT_EQ(disks.mountedVolume("Travel"), std::nullopt);
}

} // namespace
} // namespace stowlark
