/*
 * Tests how SandboxFileAccess tells a Flatpak, a Snap or no sandbox apart and whether each may
 * reach the user's files. Flatpak answers come from the filesystems key of the record's [Context]
 * group. Snap answers come from the exit status of a script that stands in for snapctl.
 */
#include "platform/sandbox/SandboxFileAccess.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using SandboxFileAccess::Answer;
namespace fs = std::filesystem;

/// A sandbox rooted in a folder of the test's own, with no $SNAP unless given.
class SandboxFileAccessTest : public testing::Test {
protected:
    test::TemporaryFolder folder;

    // Only the given variables are in the environment. snapctl points into the folder and may not
    // exist there.
    SandboxFileAccess::Sandbox sandbox(std::map<std::string, std::string> variables = {}) const {
        return {.root = folder.path(),
                .environment = fixedEnvironment(std::move(variables)),
                .snapctl = (folder / "snapctl").string()};
    }

    void writeRecord(const std::string& text) const {
        test::writeFile(SandboxFileAccess::flatpakRecord(folder.path()), text);
    }

    /// writeSnapctl stands in for snapctl: it exits with the status and notes its words.
    void writeSnapctl(int status) const {
        // The script writes its arguments to the file "words", so the test can check what was
        // asked.
        test::writeFile(folder / "snapctl", "#!/bin/sh\necho \"$@\" > '" +
                                                (folder / "words").string() + "'\nexit " +
                                                std::to_string(status) + "\n");
        fs::permissions(folder / "snapctl", fs::perms::owner_all);
    }
};

TEST_F(SandboxFileAccessTest, OutsideASandboxTheUsersFilesAreGranted) {
    EXPECT_EQ(SandboxFileAccess::answer(sandbox()), Answer::granted);
    EXPECT_EQ(SandboxFileAccess::kind(sandbox()), SandboxFileAccess::Kind::none);
}

TEST_F(SandboxFileAccessTest, AFlatpakAnswersFromTheFilesystemsOfItsContext) {
    struct Case {
        const char* label;
        std::string record;
        Answer expected;
    };
    // From the table: only [Context]'s filesystems key counts. Entries are split on ';' with
    // spaces trimmed, and a :ro or :rw suffix is ignored. home or host grants access, while !home,
    // host-os, host-etc and a path below home do not. An empty record is denied, not unknown.
    const Case cases[] = {
        {"home", "[Context]\nshared=network;\nfilesystems=home;\n", Answer::granted},
        {"host among others", "[Context]\nfilesystems=xdg-download;host;\n", Answer::granted},
        {"home read-only", "[Context]\nfilesystems=home:ro;\n", Answer::granted},
        {"host read-write, spaces", "[Context]\nfilesystems = host:rw ;\n", Answer::granted},
        {"only the downloads", "[Context]\nfilesystems=xdg-download;\n", Answer::denied},
        {"home taken back", "[Context]\nfilesystems=!home;xdg-music;\n", Answer::denied},
        {"host-os is not the user's files", "[Context]\nfilesystems=host-os;host-etc;\n",
         Answer::denied},
        {"a path below home only", "[Context]\nfilesystems=~/Documents;\n", Answer::denied},
        {"home named in another group", "[Session Bus Policy]\nfilesystems=home\n", Answer::denied},
        {"no filesystems at all", "[Application]\nname=org.example.App\n", Answer::denied},
        {"an empty record", "", Answer::denied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeRecord(c.record);
        EXPECT_EQ(SandboxFileAccess::answer(sandbox()), c.expected);
    }
}

TEST_F(SandboxFileAccessTest, AFlatpakRecordThatCannotBeReadIsUnknown) {
    // A folder in the record's place opens but cannot be read.
    fs::create_directories(SandboxFileAccess::flatpakRecord(folder.path()));
    EXPECT_EQ(SandboxFileAccess::answer(sandbox()), Answer::unknown);
    EXPECT_EQ(SandboxFileAccess::kind(sandbox()), SandboxFileAccess::Kind::flatpak);
}

TEST_F(SandboxFileAccessTest, TheFlatpakRecordNamesTheApplication) {
    // With no record there is no application ID.
    EXPECT_EQ(SandboxFileAccess::flatpakApplicationID(folder.path()), std::nullopt);
    writeRecord("[Application]\nname=org.example.App\nruntime=org.example.Platform\n");
    EXPECT_EQ(SandboxFileAccess::flatpakApplicationID(folder.path()), "org.example.App");
}

TEST_F(SandboxFileAccessTest, ASnapAsksWhetherItsHomeInterfaceIsConnected) {
    struct Case {
        const char* label;
        std::optional<int> exitStatus;
        Answer expected;
    };
    // Exit 0 grants, exit 1 denies, and any other status or a missing snapctl gives unknown.
    const Case cases[] = {
        {"connected", 0, Answer::granted},
        {"not connected", 1, Answer::denied},
        {"snapctl fails otherwise", 2, Answer::unknown},
        {"snapctl missing", std::nullopt, Answer::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Removed before each case so the "snapctl missing" case really has none.
        fs::remove(folder / "snapctl");
        if (c.exitStatus) {
            writeSnapctl(*c.exitStatus);
        }
        // Setting SNAP alone makes the sandbox a Snap.
        const auto snap = sandbox({{"SNAP", "/snap/stowlark/12"}});
        EXPECT_EQ(SandboxFileAccess::kind(snap), SandboxFileAccess::Kind::snap);
        EXPECT_EQ(SandboxFileAccess::answer(snap), c.expected);
    }
    // The last script to run was the exit-2 one, and every case asks the same words, "is-connected
    // home".
    EXPECT_EQ(test::readFile(folder / "words"), "is-connected home\n");
}

} // namespace
} // namespace stowlark
