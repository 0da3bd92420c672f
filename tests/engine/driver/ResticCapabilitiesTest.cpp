/*
 * Tests ResticCapabilities against version text: how it parses the text into a ResticVersion,
 * which capability flags each version sets, and how adapted() fits commands and global options to
 * those flags. A capabilities value is built with fromVersionText() or forVersion() and then
 * handed a ResticCommand or ResticGlobalOptions. The result keeps the same subcommand and drops
 * only the arguments that version lacks. Most tests are tables of cases run in a loop, with
 * SCOPED_TRACE naming the failing case.
 */
#include "engine/driver/ResticCapabilities.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace stowlark {
namespace {

using Arguments = std::vector<std::string>;
using Overwrite = ResticCommand::OverwriteBehavior;

// Parsing must accept a bare number, a number with a suffix such as "-dev", a two-part number
// (patch taken as 0) and restic's whole version line. Empty text, a text without a number, a
// non-numeric part, or a part too large for its field all fall back to 0.14.0, the oldest
// supported version.
TEST(ResticCapabilitiesTest, ReadsTheVersionResticReports) {
    const struct {
        const char* text;
        ResticVersion version;
    } cases[] = {
        {"0.14.0", {0, 14, 0}},
        {"0.19.1", {0, 19, 1}},
        {"0.16.0-dev", {0, 16, 0}},
        {"restic 0.17.3 compiled with go1.23.2 on linux/amd64\n", {0, 17, 3}},
        {"0.18", {0, 18, 0}},
        {"1.2.3", {1, 2, 3}},
        // Unreadable versions count as the oldest supported one.
        {"", {0, 14, 0}},
        {"restic (devel)", {0, 14, 0}},
        {"0.x.1", {0, 14, 0}},
        {"99999999999.1.0", {0, 14, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ResticCapabilities::fromVersionText(c.text).version, c.version);
    }
}

TEST(ResticCapabilitiesTest, KnowsWhatEachVersionHas) {
    using C = ResticCapabilities;
    const struct {
        const char* version;
        // A pointer to a bool member lets one table row name the capability it checks; the loop
        // reads it through ".*". Each capability is checked at the last version without it and the
        // first version with it. incompleteBackupExitCode is checked at both ends of the range and
        // holds at each.
        bool C::*capability;
        bool has;
    } cases[] = {
        {"0.14.0", &C::retryLock, false},
        {"0.16.0", &C::retryLock, true},
        {"0.16.4", &C::backupSkipIfUnchanged, false},
        {"0.17.0", &C::backupSkipIfUnchanged, true},
        {"0.16.4", &C::restoreOverwrite, false},
        {"0.17.0", &C::restoreOverwrite, true},
        {"0.14.0", &C::restoreSparse, false},
        {"0.15.0", &C::restoreSparse, true},
        {"0.16.4", &C::restoreDryRun, false},
        {"0.17.0", &C::restoreDryRun, true},
        {"0.16.4", &C::dumpTarget, false},
        {"0.17.0", &C::dumpTarget, true},
        {"0.14.0", &C::initPrintsJSON, false},
        {"0.15.0", &C::initPrintsJSON, true},
        {"0.15.2", &C::restorePrintsJSON, false},
        {"0.16.0", &C::restorePrintsJSON, true},
        {"0.16.4", &C::restoreSummaryCountsFolders, false},
        {"0.17.0", &C::restoreSummaryCountsFolders, true},
        {"0.17.3", &C::checkPrintsJSON, false},
        {"0.18.0", &C::checkPrintsJSON, true},
        {"0.16.4", &C::lsLocks, false},
        {"0.17.0", &C::lsLocks, true},
        {"0.16.4", &C::lsWritesMessageType, false},
        {"0.17.0", &C::lsWritesMessageType, true},
        {"0.16.4", &C::repositoryExitCodes, false},
        {"0.17.0", &C::repositoryExitCodes, true},
        {"0.17.0", &C::wrongPasswordExitCode, false},
        {"0.17.1", &C::wrongPasswordExitCode, true},
        {"0.14.0", &C::incompleteBackupExitCode, true},
        {"0.19.1", &C::incompleteBackupExitCode, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(C::fromVersionText(c.version).*c.capability, c.has);
    }
}

// A default-constructed value must compare equal to the oldest supported version's, so an object
// that was never filled in leaves out everything 0.14 lacks.
TEST(ResticCapabilitiesTest, TheDefaultValueIsTheOldestSupportedVersion) {
    EXPECT_EQ(ResticCapabilities{},
              ResticCapabilities::forVersion(ResticCapabilities::oldestSupported));
}

// Each command is built with every optional setting on, and each row lists what adaptation must
// leave for that version. At 0.14.0 restore keeps only the target, include, exclude and --verify.
// At 0.16.4 --sparse is also kept. From 0.17.0 for backup and 0.17.2 for restore and dump, the
// arguments come back unchanged.
TEST(ResticCapabilitiesTest, LeavesOutTheFlagsEachVersionLacks) {
    const auto backup =
        ResticCommand::backup({"/home/a"}, ExcludeRuleSet{{}, {}, false, false, {}, {}}, {"t"},
                              "host", false, true, true);
    const auto restore = ResticCommand::restore("abc", "/target", {"/a"}, {"*.tmp"},
                                                Overwrite::never, true, true, true);
    const auto dump = ResticCommand::dump("abc", "/a/file", "/out");
    const struct {
        const char* version;
        const ResticCommand& command;
        Arguments arguments;
    } cases[] = {
        {"0.14.0", backup, {"--host", "host", "--tag", "t", "--dry-run", "--", "/home/a"}},
        {"0.14.0",
         restore,
         {"--target", "/target", "--include", "/a", "--exclude", "*.tmp", "--verify", "--", "abc"}},
        {"0.14.0", dump, {"--", "abc", "/a/file"}},
        {"0.16.4",
         restore,
         {"--target", "/target", "--include", "/a", "--exclude", "*.tmp", "--verify", "--sparse",
          "--", "abc"}},
        {"0.16.4", dump, {"--", "abc", "/a/file"}},
        {"0.17.0", backup, backup.subcommandArguments},
        {"0.17.2", restore, restore.subcommandArguments},
        {"0.17.2", dump, dump.subcommandArguments},
        {"0.19.1", backup, backup.subcommandArguments},
        {"0.19.1", restore, restore.subcommandArguments},
        {"0.19.1", dump, dump.subcommandArguments},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + std::string(rawValue(c.command.subcommand)));
        // Adaptation may change only subcommandArguments; the next three checks hold the
        // subcommand, emitsJSON and requiresRepository to the input's values.
        const auto adapted = ResticCapabilities::fromVersionText(c.version).adapted(c.command);
        EXPECT_EQ(adapted.subcommandArguments, c.arguments);
        EXPECT_EQ(adapted.subcommand, c.command.subcommand);
        EXPECT_EQ(adapted.emitsJSON, c.command.emitsJSON);
        EXPECT_EQ(adapted.requiresRepository, c.command.requiresRepository);
    }
}

// Flags are removed by their place as options, not by matching text. The value after "--target" or
// "--include" and the path after "--" must survive even when they spell a flag that 0.14 lacks.
TEST(ResticCapabilitiesTest, KeepsValuesAndPathsThatReadLikeLackingFlags) {
    // An include pattern, a target folder and a snapshot path named like flags 0.14 lacks.
    const auto restore = ResticCommand::restore("abc", "--dry-run", {"--sparse"}, {},
                                                Overwrite::always, false, false, false);
    const auto dump = ResticCommand::dump("abc", "--target", std::nullopt);
    const auto oldest = ResticCapabilities::fromVersionText("0.14.0");
    EXPECT_EQ(oldest.adapted(restore).subcommandArguments,
              (Arguments{"--target", "--dry-run", "--include", "--sparse", "--", "abc"}));
    // The dump's snapshot path sits after "--", so it stays although it reads "--target".
    EXPECT_EQ(oldest.adapted(dump).subcommandArguments, (Arguments{"--", "abc", "--target"}));
}

// retryLock is dropped below 0.16.0, including at 0.15.2. noLock and extendedOptions pass through
// on every version. From 0.16.0 on, the options come back equal to the input.
TEST(ResticCapabilitiesTest, LeavesOutRetryLockWhereResticLacksIt) {
    ResticGlobalOptions options;
    options.retryLock = 30;
    options.noLock = true;
    options.extendedOptions = {{"sftp.command", "ssh -s sftp"}};
    auto without = options;
    without.retryLock.reset();

    const auto snapshots = ResticCommand::Subcommand::snapshots;
    EXPECT_EQ(ResticCapabilities::fromVersionText("0.14.0").adapted(options, snapshots), without);
    EXPECT_EQ(ResticCapabilities::fromVersionText("0.15.2").adapted(options, snapshots), without);
    EXPECT_EQ(ResticCapabilities::fromVersionText("0.16.0").adapted(options, snapshots), options);
    EXPECT_EQ(ResticCapabilities::fromVersionText("0.19.1").adapted(options, snapshots), options);
}

TEST(ResticCapabilitiesTest, ListsWithoutALockOnEveryVersion) {
    // restic 0.17 and later lock the repository for "ls" unless told not to; a listing that
    // is stopped early must not leave that lock behind for the next exclusive run.
    const auto ls = ResticCommand::ls("abc", std::string("/home"), true, false);
    // check is the contrast case: it must never gain "--no-lock", on old or new restic.
    const auto check = ResticCommand::check(std::nullopt, false);
    ResticGlobalOptions options;
    options.retryLock = 30;
    const struct {
        const char* version;
        const ResticCommand& command;
        bool noLock;
    } cases[] = {
        {"0.14.0", ls, false}, // lists without a lock by itself
        {"0.16.4", ls, false}, {"0.17.0", ls, true},     {"0.18.0", ls, true},
        {"0.19.1", ls, true},  {"0.18.0", check, false}, {"0.14.0", check, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + std::string(rawValue(c.command.subcommand)));
        const auto restic = ResticCapabilities::fromVersionText(c.version);
        const auto argv =
            restic.adapted(c.command).argv("/repo", restic.adapted(options, c.command.subcommand));
        const auto noLock = std::find(argv.begin(), argv.end(), "--no-lock");
        // An ASSERT, so a missing or unexpected flag stops the test before the order check
        // compares against a flag that is not there.
        ASSERT_EQ(noLock != argv.end(), c.noLock);
        if (c.noLock) {
            // A global flag, so before the subcommand.
            EXPECT_LT(noLock, std::find(argv.begin(), argv.end(), rawValue(c.command.subcommand)));
        }
    }
}

} // namespace
} // namespace stowlark
