/*
 * Tests FileSystemPlace::of, hasOwnDevice and mountOptionsOf. of must place a missing path on the
 * device of its nearest existing folder, after resolving ".." and symlinks. hasOwnDevice must be
 * true only for a mount point. mountOptionsOf must read a mountinfo table and take the options of
 * the deepest mount point that holds the path.
 */
#include "platform/snapshots/FileSystemPlace.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

// The stat call is checked inside, so a failure is reported with the path instead of returning
// garbage silently.
std::uint64_t deviceOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_dev;
}

TEST(FileSystemPlaceTest, AMissingPathLiesWhereItsNearestFolderLies) {
    test::TemporaryFolder folder;
    const auto place = FileSystemPlace::of(folder.path());
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->device, deviceOf(folder.path()));
    // On btrfs the subvolume root and file system ID would not be empty, so the checks below only
    // hold elsewhere.
    if (place->isBtrfs) {
        GTEST_SKIP() << "the temporary folder lies on btrfs here";
    }
    EXPECT_TRUE(place->subvolumeRoot.empty());
    EXPECT_TRUE(place->fileSystemID.empty());
    // "gone/deeper" does not exist, so the place must come from the nearest existing folder, the
    // temporary folder itself.
    EXPECT_EQ(FileSystemPlace::of(folder / "gone/deeper/../file"), place);
    // The symlink points at the temporary folder, so a missing path under it must resolve to the
    // same place.
    fs::create_symlink(folder.path(), folder / "link");
    EXPECT_EQ(FileSystemPlace::of(folder / "link/missing"), place);
}

TEST(FileSystemPlaceTest, OnlyAMountedFolderHasADeviceOfItsOwn) {
    test::TemporaryFolder folder;
    fs::create_directory(folder / "plain");
    const struct Case {
        const char* label;
        fs::path folder;
        bool expected;
    } cases[] = {
        {"the process file system", "/proc", true},
        {"a plain folder", folder / "plain", false},
        {"a missing folder", folder / "missing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(hasOwnDevice(c.folder), c.expected);
    }
}

TEST(FileSystemPlaceTest, MountOptionsComeFromTheDeepestMountAboveThePath) {
    // Each line follows the mountinfo layout: the mount point is the fifth field, the mount
    // options the sixth, and the file system's own options come last, after "-", its type and its
    // source. "\040" is an escaped space, and the malformed line must be skipped.
    const std::string table =
        "22 1 0:21 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
        "30 22 0:31 /@home /home rw,noatime shared:2 - btrfs /dev/sda2 "
        "rw,space_cache=v2,user_subvol_rm_allowed,subvolid=257\n"
        "31 30 0:32 / /home/alice/My\\040Disk ro,nosuid master:3 - vfat /dev/sdb1 ro\n"
        "32 22 0:33 / /homework rw - tmpfs tmpfs rw\n"
        "malformed line\n";
    const struct Case {
        const char* label;
        fs::path path;
        std::vector<std::string> options;
    } cases[] = {
        {"a folder of the home mount",
         "/home/alice/Documents",
         {"rw", "noatime", "rw", "space_cache=v2", "user_subvol_rm_allowed", "subvolid=257"}},
        {"a mount point named with a space", "/home/alice/My Disk/photos", {"ro", "nosuid", "ro"}},
        {"a name that only begins like a mount point",
         "/homework2/x",
         {"rw", "relatime", "rw", "errors=remount-ro"}},
        {"the mount point itself", "/homework", {"rw", "rw"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(mountOptionsOf(c.path, table), c.options);
    }
    // An empty table yields no options.
    EXPECT_TRUE(mountOptionsOf("/home", "").empty());
}

} // namespace
} // namespace stowlark
