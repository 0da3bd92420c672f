#include "setup/destinations/FullDiskAccess.hpp"

#include "tests/support/TestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

namespace stowlark {
namespace {

using FullDiskAccess::Status;

/// Permission bits mean nothing to root, so unreadable files can only be made as another user.
bool permissionsApply() {
    return geteuid() != 0;
}

FullDiskAccess::Sandbox sandboxAt(const std::filesystem::path& root,
                                  std::map<std::string, std::string> variables = {}) {
    return {.root = root,
            .environment = fixedEnvironment(std::move(variables)),
            .snapctl = (root / "snapctl").string()};
}

TEST(FullDiskAccessTest, TheStatusFollowsTheSandbox) {
    const test::TemporaryFolder folder;
    const auto sandbox = sandboxAt(folder.path());
    const auto record = SandboxFileAccess::flatpakRecord(folder.path());
    EXPECT_EQ(FullDiskAccess::status(sandbox), Status::granted);
    test::writeFile(record, "[Context]\nfilesystems=xdg-pictures;\n");
    EXPECT_EQ(FullDiskAccess::status(sandbox), Status::denied);
    std::filesystem::remove(record);
    std::filesystem::create_directories(record);
    EXPECT_EQ(FullDiskAccess::status(sandbox), Status::unknown);
    EXPECT_FALSE(FullDiskAccess::isUsable(Status::unknown));
    EXPECT_FALSE(FullDiskAccess::isUsable(Status::denied));
    EXPECT_TRUE(FullDiskAccess::isUsable(Status::granted));
}

TEST(FullDiskAccessTest, UnreadableUserDataReportsExistingFoldersThatCannotBeRead) {
    const test::TemporaryFolder home;
    EXPECT_TRUE(FullDiskAccess::unreadableUserData(home.path()).empty());
    std::filesystem::create_directories(home / "Documents");
    test::writeFile(home / "Music", "x");
    EXPECT_TRUE(FullDiskAccess::unreadableUserData(home.path()).empty());
    test::writeFile(home / "Music", "");
    EXPECT_EQ(FullDiskAccess::unreadableUserData(home.path()), std::vector{home / "Music"});
    if (permissionsApply()) {
        std::filesystem::permissions(home / "Documents", std::filesystem::perms::none);
        EXPECT_EQ(FullDiskAccess::unreadableUserData(home.path()),
                  (std::vector{home / "Documents", home / "Music"}));
        std::filesystem::permissions(home / "Documents", std::filesystem::perms::owner_all);
    }
    // A sandbox that denies access hides the folders, so missing ones are no comfort.
    EXPECT_EQ(FullDiskAccess::unreadableUserData(home.path(), Status::denied),
              FullDiskAccess::protectedUserData(home.path()));
}

TEST(FullDiskAccessTest, EngineProbeMapsTheAnswerAndKeepsAGivenPath) {
    const test::TemporaryFolder home;
    const std::filesystem::path given = "/does/not/exist";
    std::optional<std::filesystem::path> seen;
    const auto answer = [&](bool read) {
        return [&seen, read](const std::filesystem::path& path) {
            seen = path;
            return read;
        };
    };
    EXPECT_EQ(FullDiskAccess::verifyEngineInheritsAccess(given, answer(true), home.path()),
              Status::granted);
    EXPECT_EQ(seen, given);
    EXPECT_EQ(FullDiskAccess::verifyEngineInheritsAccess(given, answer(false), home.path()),
              Status::denied);
    // Without a path of its own the probe reads the home folder, and nothing without one.
    EXPECT_EQ(FullDiskAccess::verifyEngineInheritsAccess(std::nullopt, answer(false), home.path()),
              Status::denied);
    EXPECT_EQ(seen, home.path());
    seen.reset();
    EXPECT_EQ(
        FullDiskAccess::verifyEngineInheritsAccess(std::nullopt, answer(true), home / "missing"),
        Status::unknown);
    EXPECT_EQ(seen, std::nullopt);
}

TEST(FullDiskAccessTest, ConsequenceNamesTheUnreadableFolders) {
    const std::string tail = " will not be in your backup. Everything else will be, so this is "
                             "easy to miss until you need those files.";
    EXPECT_EQ(FullDiskAccess::consequenceExplanation({"/h/Documents"}),
              "Without access to your files, Documents" + tail);
    EXPECT_EQ(FullDiskAccess::consequenceExplanation({"/h/Documents", "/h/Music"}),
              "Without access to your files, Documents and Music" + tail);
    EXPECT_EQ(FullDiskAccess::consequenceExplanation({"/h/Desktop", "/h/Documents", "/h/Music"}),
              "Without access to your files, Desktop, Documents and Music" + tail);
    EXPECT_EQ(FullDiskAccess::consequenceExplanation({}),
              "Stowlark can read everything you have asked it to back up.");
}

TEST(FullDiskAccessTest, TheInstructionsNameTheSandboxesOwnCommand) {
    const test::TemporaryFolder folder;
    struct Case {
        const char* label;
        std::optional<std::string> record;
        std::map<std::string, std::string> variables;
        std::string command;
    };
    const Case cases[] = {
        {"a Flatpak names its own id",
         "[Application]\nname=org.example.App\n",
         {},
         "flatpak override --user --filesystem=home org.example.App\n"},
        {"a Flatpak record without a name",
         "[Context]\n",
         {},
         "flatpak override --user --filesystem=home org.stowlark.Stowlark\n"},
        {"a Snap names its own name",
         std::nullopt,
         {{"SNAP", "/snap/x/1"}, {"SNAP_NAME", "stowlark-beta"}},
         "snap connect stowlark-beta:home\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(SandboxFileAccess::flatpakRecord(folder.path()));
        if (c.record) {
            test::writeFile(SandboxFileAccess::flatpakRecord(folder.path()), *c.record);
        }
        const auto text = FullDiskAccess::manualInstructions(sandboxAt(folder.path(), c.variables));
        EXPECT_THAT(text, testing::HasSubstr(c.command));
        EXPECT_THAT(text, testing::Not(testing::HasSubstr("System Settings")));
    }
}

} // namespace
} // namespace stowlark
