#include "setup/destinations/FullDiskAccess.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace stowlark {
namespace {

using FullDiskAccess::Status;

/// Permission bits mean nothing to root, so unreadable files can only be made as another user.
bool permissionsApply() {
    return geteuid() != 0;
}

TEST(FullDiskAccessTest, ThisSystemHasNoPrivacyDatabaseSoTheStatusIsUnknown) {
    EXPECT_EQ(FullDiskAccess::status(), Status::unknown);
    EXPECT_EQ(FullDiskAccess::engineProbePath(), std::nullopt);
    bool probed = false;
    EXPECT_EQ(FullDiskAccess::verifyEngineInheritsAccess(std::nullopt,
                                                         [&](const auto&) {
                                                             probed = true;
                                                             return true;
                                                         }),
              Status::unknown);
    EXPECT_FALSE(probed);
    EXPECT_FALSE(FullDiskAccess::isUsable(Status::unknown));
    EXPECT_FALSE(FullDiskAccess::isUsable(Status::denied));
    EXPECT_TRUE(FullDiskAccess::isUsable(Status::granted));
}

TEST(FullDiskAccessTest, StatusReadsTheFirstReadableDatabase) {
    const test::TemporaryFolder folder;
    const auto missing = folder / "missing.db";
    const auto empty = folder / "empty.db";
    const auto readable = folder / "readable.db";
    test::writeFile(empty, "");
    test::writeFile(readable, "SQLite");
    struct Case {
        const char* label;
        std::vector<std::filesystem::path> databases;
        Status expected;
    };
    const Case cases[] = {
        {"none exists", {missing, missing}, Status::unknown},
        {"the first is empty, the second readable", {empty, readable}, Status::granted},
        {"both exist, neither can be read", {empty, empty}, Status::denied},
        {"a folder in place of a file", {folder.path()}, Status::denied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FullDiskAccess::status(c.databases), c.expected);
    }
    EXPECT_EQ(FullDiskAccess::engineProbePath({missing, readable}), readable);
}

TEST(FullDiskAccessTest, UnreadableUserDataReportsExistingFoldersThatCannotBeRead) {
    const test::TemporaryFolder home;
    EXPECT_TRUE(FullDiskAccess::unreadableUserData(home.path()).empty());
    std::filesystem::create_directories(home / "Library/Mail");
    test::writeFile(home / "Library/Safari", "x");
    EXPECT_TRUE(FullDiskAccess::unreadableUserData(home.path()).empty());
    test::writeFile(home / "Library/Safari", "");
    EXPECT_EQ(FullDiskAccess::unreadableUserData(home.path()),
              std::vector{home / "Library/Safari"});
    if (permissionsApply()) {
        std::filesystem::permissions(home / "Library/Mail", std::filesystem::perms::none);
        EXPECT_EQ(FullDiskAccess::unreadableUserData(home.path()),
                  (std::vector{home / "Library/Mail", home / "Library/Safari"}));
        std::filesystem::permissions(home / "Library/Mail", std::filesystem::perms::owner_all);
    }
}

TEST(FullDiskAccessTest, EngineProbeMapsTheAnswerAndKeepsAGivenPath) {
    const std::filesystem::path given = "/does/not/exist";
    std::filesystem::path seen;
    const auto answer = [&](bool read) {
        return [&seen, read](const std::filesystem::path& path) {
            seen = path;
            return read;
        };
    };
    EXPECT_EQ(FullDiskAccess::verifyEngineInheritsAccess(given, answer(true)), Status::granted);
    EXPECT_EQ(seen, given);
    EXPECT_EQ(FullDiskAccess::verifyEngineInheritsAccess(given, answer(false)), Status::denied);
}

TEST(FullDiskAccessTest, ConsequenceNamesTheUnreadableFolders) {
    const std::string tail = " will not be in your backup. Everything else will be, so this is "
                             "easy to miss until you need those files. It is also what lets "
                             "Stowlark take the snapshot it backs up from; without it, backups "
                             "read the live disk.";
    EXPECT_EQ(FullDiskAccess::consequenceExplanation({"/h/Library/Mail"}),
              "Without Full Disk Access, Mail" + tail);
    EXPECT_EQ(FullDiskAccess::consequenceExplanation({"/h/Library/Mail", "/h/Library/Messages"}),
              "Without Full Disk Access, Mail and Messages" + tail);
    EXPECT_EQ(FullDiskAccess::consequenceExplanation(
                  {"/h/Library/Mail", "/h/Library/Messages", "/h/Library/Safari"}),
              "Without Full Disk Access, Mail, Messages and Safari" + tail);
    EXPECT_EQ(FullDiskAccess::consequenceExplanation({}),
              "Stowlark can read everything you have asked it to back up. It is also what lets "
              "Stowlark take the snapshot it backs up from; without it, backups read the live "
              "disk.");
}

} // namespace
} // namespace stowlark
