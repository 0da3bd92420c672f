/*
 * Tests, on a btrfs fixture from the snapshot test tier, that FileSystemPlace::of resolves a path
 * to its subvolume root, device and file-system ID, and that hasOwnDevice tells a subvolume root
 * from a folder inside it.
 */
#include "platform/snapshots/FileSystemPlace.hpp"

#include "tests/support/SnapshotTier.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(FileSystemPlaceSnapshotTest, FindsTheSubvolumeAndTheFileSystemItLiesOn) {
    const auto subvolume = test::btrfsSubvolume();
    const auto mount = test::btrfsMount();
    const auto file = FileSystemPlace::of(subvolume / "documents/readme.txt");
    const auto top = FileSystemPlace::of(mount);
    ASSERT_TRUE(file && top);

    EXPECT_TRUE(file->isBtrfs);
    EXPECT_EQ(file->subvolumeRoot, subvolume);
    EXPECT_EQ(top->subvolumeRoot, mount);
    // Each subvolume is numbered as a device of its own; the file system is one.
    EXPECT_NE(file->device, top->device);
    EXPECT_EQ(file->fileSystemID.size(), 32u);
    EXPECT_EQ(file->fileSystemID, top->fileSystemID);
    // A path whose last parts do not exist, and the folder holding the file, give the same place
    // as the file in that subvolume.
    EXPECT_EQ(FileSystemPlace::of(subvolume / "documents/missing/deeper"), file);
    EXPECT_EQ(FileSystemPlace::of(subvolume / "documents"), file);
}

TEST(FileSystemPlaceSnapshotTest, ASubvolumeHasADeviceOfItsOwn) {
    EXPECT_TRUE(hasOwnDevice(test::btrfsSubvolume()));
    EXPECT_FALSE(hasOwnDevice(test::btrfsSubvolume() / "documents"));
}

} // namespace
} // namespace stowlark
