#include "platform/snapshots/FileSystemPlace.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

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
    if (place->isBtrfs) {
        GTEST_SKIP() << "the temporary folder lies on btrfs here";
    }
    EXPECT_TRUE(place->subvolumeRoot.empty());
    EXPECT_TRUE(place->fileSystemID.empty());
    EXPECT_EQ(FileSystemPlace::of(folder / "gone/deeper/../file"), place);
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

} // namespace
} // namespace stowlark
