#include "engine/process/LeftoverFolders.hpp"

#include "tests/support/ProcessTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view prefix = "restic-drill-cache-";

TEST(LeftoverFoldersTest, NamesAFolderAfterThisProcess) {
    EXPECT_EQ(LeftoverFolders::ownedPrefix("Stowlark Drill "),
              "Stowlark Drill " + std::to_string(::getpid()) + "-");
}

// What a killed run left goes with everything in it; what a running process uses, what is
// not a real folder of this user's, and what is named otherwise stays, and no link is followed.
TEST(LeftoverFoldersTest, RemovesTheFoldersOfEndedProcessesOnlyWithoutFollowingLinks) {
    const test::TemporaryFolder folder;
    const auto parent = folder / "tmp";
    const auto outside = folder / "outside";
    test::writeFile(outside / "kept", "x");
    test::writeFile(outside / "folder/kept", "x");
    const std::string ended = std::to_string(test::endedProcess());
    const auto named = [&](const std::string& rest) {
        return parent / (std::string(prefix) + rest);
    };
    const auto makeFolder = [](const fs::path& path) { test::writeFile(path / "file", "x"); };

    const struct Case {
        const char* label;
        fs::path path;
        std::function<void(const fs::path&)> make;
        bool stays;
    } cases[] = {
        {"left by a killed run", named(ended + "-Ab12Cd"),
         [&](const fs::path& path) {
             test::writeFile(path / "0123abcd/data/01/pack", "x");
             test::writeFile(path / "Stowlark Drill/home/ann/a.txt", "x");
             // Folders restored with the backed-up permissions.
             test::writeFile(path / "locked/file", "x");
             fs::permissions(path / "locked", fs::perms::owner_read | fs::perms::owner_exec);
             fs::create_symlink(outside / "kept", path / "file link");
             fs::create_directory_symlink(outside / "folder", path / "folder link");
         },
         false},
        {"this process's", named(std::to_string(::getpid()) + "-Ab12Cd"), makeFolder, true},
        {"a running process's", named("1-Ab12Cd"), makeFolder, true},
        {"named by an earlier version", named("Ab12Cd"), makeFolder, true},
        {"named at random by restic", named(ended), makeFolder, true},
        {"a link named as left", named(ended + "-link"),
         [&](const fs::path& path) { fs::create_directory_symlink(outside / "folder", path); },
         true},
        {"a file named as left", named(ended + "-file"),
         [](const fs::path& path) { test::writeFile(path, "x"); }, true},
        {"of another kind", parent / ("restic-check-cache-" + ended + "-Ab12Cd"), makeFolder, true},
    };
    for (const auto& c : cases) {
        c.make(c.path);
    }
    if (::geteuid() == 0) {
        const auto foreign = named(ended + "-foreign");
        makeFolder(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(LeftoverFolders::remove(parent, prefix), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(fs::exists(fs::symlink_status(c.path)), c.stays);
    }
    if (::geteuid() == 0) {
        EXPECT_TRUE(fs::exists(named(ended + "-foreign") / "file")) << "another user's folder";
    }
    EXPECT_TRUE(fs::exists(outside / "kept"));
    EXPECT_TRUE(fs::exists(outside / "folder/kept"));
    EXPECT_EQ(LeftoverFolders::remove(parent, prefix), 0);
    EXPECT_EQ(LeftoverFolders::remove(folder / "missing", prefix), 0);
}

} // namespace
} // namespace stowlark
