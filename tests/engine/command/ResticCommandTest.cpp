/*
 * Tests how each ResticCommand builder turns its parameters into a subcommand, an argument list
 * and two flags: whether restic is asked for JSON and whether a repository is needed. It also
 * tests how argv assembles the full command line from an optional repository, ResticGlobalOptions
 * and that command. The cases pin the flag order, the "--" separator before snapshot identifiers
 * and paths, and that numbers are written without the locale's digit grouping. A last test turns
 * each enumeration into its text and back.
 */
#include "engine/command/ResticCommand.hpp"

#include "tests/support/PinnedLocale.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <locale>

namespace stowlark {
namespace {

using Arguments = std::vector<std::string>;
using S = ResticCommand::Subcommand;

// Holds one plain pattern, one case-insensitive pattern, cache exclusion on, the cloud setting
// off, no marker files and a size limit. The backup case expects these as --exclude, --iexclude,
// --exclude-caches and --exclude-larger-than, in that order.
ExcludeRuleSet someRules() {
    return ExcludeRuleSet{{"*.tmp"}, {"/Users/*/Library/Caches"}, true, false, {}, "2G"};
}

// Backup puts host, tags and its three switches before the exclusion flags and always ends with
// "--", so a path such as "-dash" is never read as an option. Restore escapes only its includes,
// check drops the subset when all data is read, and stats ends with "--" even with no snapshot.
TEST(ResticCommandTest, BuildersMakeTheirArgumentLists) {
    struct Case {
        const char* label;
        ResticCommand command;
        S subcommand;
        Arguments arguments;
        // Tells argv to add --json before the subcommand; version, cat config and dump to standard
        // output leave it off.
        bool emitsJSON;
        // False only for version, so argv adds no --repo for it even when a repository is given.
        bool requiresRepository;
    } cases[] = {
        {"version", ResticCommand::version(), S::version, {}, false, false},
        {"initialize",
         ResticCommand::initialize("2"),
         S::initialize,
         {"--repository-version", "2"},
         true,
         true},
        {"backup with everything",
         ResticCommand::backup({"/home/a", "-dash"}, someRules(), {"t1", "t2"}, "host", true, true,
                               true),
         S::backup,
         {"--host", "host", "--tag", "t1", "--tag", "t2", "--one-file-system",
          "--skip-if-unchanged", "--dry-run", "--exclude", "*.tmp", "--iexclude",
          "/Users/*/Library/Caches", "--exclude-caches", "--exclude-larger-than", "2G", "--",
          "/home/a", "-dash"},
         true,
         true},
        {"backup with nothing still ends with the separator",
         ResticCommand::backup({}, {}, {}, std::nullopt, false, false, false),
         S::backup,
         {"--"},
         true,
         true},
        {"snapshots with everything",
         ResticCommand::snapshots("h", {"/p1", "/p2"}, {"t"}, 3),
         S::snapshots,
         {"--host", "h", "--path", "/p1", "--path", "/p2", "--tag", "t", "--latest", "3"},
         true,
         true},
        {"snapshots with nothing",
         ResticCommand::snapshots(std::nullopt, {}, {}, std::nullopt),
         S::snapshots,
         {},
         true,
         true},
        {"ls recursive and long in a folder",
         ResticCommand::ls("abc", "/dir", true, true),
         S::ls,
         {"--recursive", "--long", "--", "abc", "/dir"},
         true,
         true},
        {"ls of the whole snapshot",
         ResticCommand::ls("latest", std::nullopt, false, false),
         S::ls,
         {"--", "latest"},
         true,
         true},
        {"restore escapes includes but not excludes",
         ResticCommand::restore("abc", "/tmp/t", {"/a/[x]*", "/b"}, {"*.o", "[y]"},
                                ResticCommand::OverwriteBehavior::ifNewer, true, true, true),
         S::restore,
         {"--target", "/tmp/t", "--overwrite", "if-newer", "--include", "/a/\\[x\\]\\*",
          "--include", "/b", "--exclude", "*.o", "--exclude", "[y]", "--verify", "--sparse",
          "--dry-run", "--", "abc"},
         true,
         true},
        {"restore with nothing optional",
         ResticCommand::restore("abc", "/t", {}, {}, ResticCommand::OverwriteBehavior::always,
                                false, false, false),
         S::restore,
         {"--target", "/t", "--overwrite", "always", "--", "abc"},
         true,
         true},
        {"dump to a file asks for JSON",
         ResticCommand::dump("abc", "/f", "/out"),
         S::dump,
         {"--target", "/out", "--", "abc", "/f"},
         true,
         true},
        {"dump to standard output asks for no JSON",
         ResticCommand::dump("abc", "/f", std::nullopt),
         S::dump,
         {"--", "abc", "/f"},
         false,
         true},
        {"check of all data drops the subset",
         ResticCommand::check("1/5", true),
         S::check,
         {"--read-data"},
         true,
         true},
        {"check of a subset",
         ResticCommand::check("10%", false),
         S::check,
         {"--read-data-subset", "10%"},
         true,
         true},
        {"check with nothing", ResticCommand::check(std::nullopt, false), S::check, {}, true, true},
        {"stats of snapshots",
         ResticCommand::stats({"s1", "s2"}, ResticCommand::StatsMode::rawData),
         S::stats,
         {"--mode", "raw-data", "--", "s1", "s2"},
         true,
         true},
        {"stats of the repository",
         ResticCommand::stats({}, ResticCommand::StatsMode::restoreSize),
         S::stats,
         {"--mode", "restore-size", "--"},
         true,
         true},
        {"unlock all", ResticCommand::unlock(true), S::unlock, {"--remove-all"}, true, true},
        {"unlock stale", ResticCommand::unlock(false), S::unlock, {}, true, true},
        {"forget with everything",
         ResticCommand::forget(RetentionPolicy{.keepDaily = 7, .keepTags = {"keep"}}, "h", {"/p"},
                               true, true),
         S::forget,
         {"--keep-daily", "7", "--keep-tag", "keep", "--host", "h", "--path", "/p", "--prune",
          "--dry-run"},
         true,
         true},
        {"forget does not test whether the policy is safe",
         ResticCommand::forget({}, std::nullopt, {}, false, false),
         S::forget,
         {},
         true,
         true},
        {"prune with a limit",
         ResticCommand::prune(true, "5%"),
         S::prune,
         {"--dry-run", "--max-unused", "5%"},
         true,
         true},
        {"prune with nothing", ResticCommand::prune(false, std::nullopt), S::prune, {}, true, true},
        {"cat config", ResticCommand::catConfig(), S::cat, {"config"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each field is compared on its own, so a failure names the part that differs.
        EXPECT_EQ(c.command.subcommand, c.subcommand);
        EXPECT_EQ(c.command.subcommandArguments, c.arguments);
        EXPECT_EQ(c.command.emitsJSON, c.emitsJSON);
        EXPECT_EQ(c.command.requiresRepository, c.requiresRepository);
    }
}

// argv writes --repo and its location, then the global flags, then --json, then the subcommand and
// its arguments. --repo is left out when the command needs no repository or none is given, and
// --json follows emitsJSON alone.
TEST(ResticCommandTest, ArgvPutsRepositoryGlobalFlagsAndJsonBeforeTheSubcommand) {
    const ResticGlobalOptions defaults;
    // Only noLock differs from the defaults, so the global flags add just --no-lock.
    ResticGlobalOptions noLock;
    noLock.noLock = true;
    struct Case {
        const char* label;
        ResticCommand command;
        std::optional<std::string> repository;
        ResticGlobalOptions global;
        Arguments argv;
    } cases[] = {
        {"default options add nothing",
         ResticCommand::catConfig(),
         "/repo",
         defaults,
         {"--repo", "/repo", "cat", "config"}},
        {"no repository for a command without one",
         ResticCommand::version(),
         "/repo",
         defaults,
         {"version"}},
        {"no repository when none is given",
         ResticCommand::unlock(false),
         std::nullopt,
         defaults,
         {"--json", "unlock"}},
        {"global flags then json then the subcommand",
         ResticCommand::ls("abc", "/d", true, false),
         "sftp:h:/r",
         noLock,
         {"--repo", "sftp:h:/r", "--no-lock", "--json", "ls", "--recursive", "--", "abc", "/d"}},
        {"global flags without a repository",
         ResticCommand::version(),
         std::nullopt,
         noLock,
         {"--no-lock", "version"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.command.argv(c.repository, c.global), c.argv);
    }
}

// The assertion proves that the German locale really groups digits with dots, so the later checks
// would catch any builder that used the locale.
TEST(ResticCommandTest, NumbersIgnoreTheProcessLocale) {
    const test::GermanLocale german;
    // Without that locale the check would prove nothing, so the test is skipped rather than
    // passed.
    if (!german.active()) {
        GTEST_SKIP() << "no German locale is installed";
    }
    ASSERT_EQ(fmt::format(std::locale(), "{:L}", 1234567), "1.234.567");

    ResticGlobalOptions global;
    global.uploadLimitKiBps = 1234567;
    // A negative limit is written as it stands, with its minus sign.
    global.downloadLimitKiBps = -2500;
    // 5400.4 seconds rounds to 5400, a whole number of minutes, and is written as 90m.
    global.retryLock = 5400.4;
    const RetentionPolicy policy{.keepLast = 1000, .keepYearly = 12345};
    EXPECT_EQ(ResticCommand::forget(policy, std::nullopt, {}, false, false).argv("/r", global),
              (Arguments{"--repo", "/r", "--limit-upload", "1234567", "--limit-download", "-2500",
                         "--retry-lock", "90m", "--json", "forget", "--keep-last", "1000",
                         "--keep-yearly", "12345"}));
    // The --latest count of snapshots is also written without grouping.
    EXPECT_EQ(ResticCommand::snapshots(std::nullopt, {}, {}, 100000).subcommandArguments,
              (Arguments{"--latest", "100000"}));
}

// allSubcommands follows the order of these texts, and each text maps back to its enumerator; the
// initialize builder's subcommand reads "init".
TEST(ResticCommandTest, EnumerationsReadAndWriteTheirTexts) {
    const Arguments subcommandTexts{"version", "init",  "backup", "snapshots", "ls",
                                    "restore", "dump",  "check",  "stats",     "unlock",
                                    "forget",  "prune", "cat",    "list"};
    // Equal sizes ensure that no subcommand is left out of the text comparison.
    ASSERT_EQ(ResticCommand::allSubcommands.size(), subcommandTexts.size());
    for (std::size_t i = 0; i < subcommandTexts.size(); ++i) {
        SCOPED_TRACE(subcommandTexts[i]);
        const auto subcommand = ResticCommand::allSubcommands[i];
        EXPECT_EQ(rawValue(subcommand), subcommandTexts[i]);
        EXPECT_EQ(fromRawValue<ResticCommand::Subcommand>(subcommandTexts[i]), subcommand);
    }
    for (const auto behavior : ResticCommand::allOverwriteBehaviors) {
        EXPECT_EQ(fromRawValue<ResticCommand::OverwriteBehavior>(rawValue(behavior)), behavior);
    }
    for (const auto mode : ResticCommand::allStatsModes) {
        EXPECT_EQ(fromRawValue<ResticCommand::StatsMode>(rawValue(mode)), mode);
    }
    EXPECT_EQ(rawValue(ResticCommand::OverwriteBehavior::ifChanged), "if-changed");
    EXPECT_EQ(rawValue(ResticCommand::StatsMode::filesByContents), "files-by-contents");
    EXPECT_EQ(rawValue(ResticCommand::StatsMode::blobsPerFile), "blobs-per-file");

    // fromRawValue matches only the exact texts, so enumerator names, a capitalised text and the
    // empty text all give no value.
    for (const char* unknown : {"initialize", "", "Version", "ifChanged", "rawData"}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(fromRawValue<ResticCommand::Subcommand>(unknown));
        EXPECT_FALSE(fromRawValue<ResticCommand::OverwriteBehavior>(unknown));
        EXPECT_FALSE(fromRawValue<ResticCommand::StatsMode>(unknown));
    }
}

} // namespace
} // namespace stowlark
