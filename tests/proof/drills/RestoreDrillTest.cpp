/*
 * Tests the parts of RestoreDrill that need no restic repository. Sampler and uniformBelow are
 * driven with listing nodes built in memory. compareFile is checked against live and restored
 * files laid out on disk by the Compared fixture, with modification dates set to the second.
 * Verdict raw values are read back, and the last test runs a whole drill whose credential store
 * holds no password, then checks what it left in history, the log, the queue and the scratch
 * folder.
 */
#include "proof/drills/RestoreDrill.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "orchestration/control/BackupQueue.hpp"
#include "proof/verification/ProofNotRun.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Verdict = RestoreDrill::Verdict;

// The stored modification date that fileNode gives by default; live files get dates set relative
// to it, so "edited later" lies 30 seconds after it and "older" one hour before.
const Date backedUpAt = sys_days{year{2024} / 5 / 14} + hours{9};

// The node's name is the last path component, for example "one-byte" for "/src/one-byte". The type
// defaults to "file" and the remaining optional fields are left empty.
ResticNode fileNode(const std::string& path, std::optional<std::int64_t> size,
                    std::optional<Date> mtime = backedUpAt, std::string type = "file") {
    return ResticNode(fs::path(path).filename().string(), std::move(type), path, size, std::nullopt,
                      mtime, std::nullopt);
}

// Splits the date into whole seconds and the leftover nanoseconds, for example 09:00:30.25 gives
// 250000000 ns, and sets both access and modification time to it. The ASSERT only returns from
// this helper, so the calling test goes on after a failure.
void setModificationDate(const fs::path& file, Date date) {
    const auto since = date.time_since_epoch();
    const auto secs = duration_cast<seconds>(since);
    const timespec times[2] = {{secs.count(), (duration_cast<nanoseconds>(since) - secs).count()},
                               {secs.count(), (duration_cast<nanoseconds>(since) - secs).count()}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// As the cases show, the first configuration value is the sample size and the second an inclusive
// byte limit. Only "file" nodes with a known size from 1 to 100 bytes are eligible, so
// directories, links, devices, sizeless, empty and 101-byte nodes are all passed over.
TEST(RestoreDrillTest, SamplesOnlyRegularFilesUpToTheLimit) {
    const RestoreDrill::Configuration configuration{10, 100, 1800};
    RestoreDrill::Sampler sampler(configuration);
    const ResticNode offered[] = {
        fileNode("/src/folder", std::nullopt, backedUpAt, "dir"),
        fileNode("/src/link", 12, backedUpAt, "symlink"),
        fileNode("/src/device", 12, backedUpAt, "chardev"),
        fileNode("/src/no-size", std::nullopt),
        fileNode("/src/empty", 0),
        fileNode("/src/too-large", 101),
        fileNode("/src/exactly-the-limit", 100),
        fileNode("/src/one-byte", 1),
    };
    for (const auto& node : offered) {
        // offer reports true for ineligible nodes too, so a rejected node never stops the listing
        // early.
        EXPECT_TRUE(sampler.offer(node)) << "the listing always runs to its end";
    }
    const auto sample = sampler.sample();
    // With fewer eligible nodes than places, each eligible node is kept, in the order it was
    // offered.
    ASSERT_EQ(sample.size(), 2u);
    EXPECT_EQ(sample[0].path, "/src/exactly-the-limit");
    EXPECT_EQ(sample[1].path, "/src/one-byte");

    // A sample size of zero keeps nothing, even when an eligible file is offered.
    RestoreDrill::Sampler none({0, 100, 1800});
    none.offer(fileNode("/src/file", 5));
    EXPECT_TRUE(none.sample().empty());
}

TEST(RestoreDrillTest, TheSampleIsUniformOverTheListing) {
    const RestoreDrill::Configuration configuration{3, 1000, 1800};
    RestoreDrill::Sampler two(configuration);
    // Two files against three places: both are kept, first offered first, and calling sample()
    // twice gives the same answer.
    two.offer(fileNode("/a", 5));
    two.offer(fileNode("/b", 5));
    ASSERT_EQ(two.sample().size(), 2u);
    EXPECT_EQ(two.sample()[0].path, "/a");
    EXPECT_EQ(two.sample()[1].path, "/b");

    // Each of ten files lands in a sample of three with chance 0.3: over 3000 draws its count
    // lies, with overwhelming likelihood, well within 700 … 1100 (expected 900, σ ≈ 25).
    std::map<std::string, int> chosen;
    // A fresh Sampler for every draw keeps the draws independent; 3000 draws of three give 9000
    // picks spread over ten files.
    for (int draw = 0; draw < 3000; ++draw) {
        RestoreDrill::Sampler sampler(configuration);
        for (int file = 0; file < 10; ++file) {
            sampler.offer(fileNode("/f" + std::to_string(file), 5));
        }
        const auto sample = sampler.sample();
        ASSERT_EQ(sample.size(), 3u);
        std::set<std::string> distinct;
        for (const auto& node : sample) {
            distinct.insert(node.path);
            ++chosen[node.path];
        }
        // Three distinct paths per sample means no file is picked twice within one draw.
        ASSERT_EQ(distinct.size(), 3u);
    }
    // Every one of the ten files must have been picked at least once over all the draws.
    ASSERT_EQ(chosen.size(), 10u);
    for (const auto& [path, count] : chosen) {
        SCOPED_TRACE(path);
        EXPECT_GT(count, 700);
        EXPECT_LT(count, 1100);
    }
}

TEST(RestoreDrillTest, UniformDrawsStayBelowTheBound) {
    // A bound of 1 leaves only 0. For bound 3, 200 draws miss some value with chance about
    // 3·(2/3)^200, so all three values are expected.
    EXPECT_EQ(uniformBelow(1), 0u);
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 200; ++i) {
        const auto value = uniformBelow(3);
        EXPECT_LT(value, 3u);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 3u);
    // At the largest bound the result must still stay strictly below it.
    EXPECT_LT(uniformBelow(std::numeric_limits<std::uint64_t>::max()),
              std::numeric_limits<std::uint64_t>::max());
}

// Compared is a live file at "live/<name>" and its restored copy at
// "scratch/live/<name>", the stored path being the live one.
struct Compared {
    test::TemporaryFolder folder;
    // Maps each stored path to itself, so the live file compareFile reads is the stored path.
    RestoreDrill::LiveEquivalent identity = [](const std::string& path) { return path; };

    std::string stored(const std::string& name) const { return (folder / "live" / name).string(); }
    fs::path scratch() const { return folder / "scratch"; }
    fs::path restored(const std::string& name) const {
        // Built by string concatenation rather than operator/, since joining an absolute stored
        // path with / would drop the scratch prefix; the copy lands at scratch followed by the
        // whole stored path.
        return fs::path(scratch().string() + stored(name));
    }
    Verdict verdict(const ResticNode& node) const {
        // Gives only the verdict of compareFile for a node, with scratch() as the restore root and
        // the identity mapping.
        return RestoreDrill::compareFile(node, scratch(), identity).verdict;
    }
};

TEST(RestoreDrillTest, ComparesEachFileByDigestAndModificationDate) {
    Compared compared;
    const auto write = [&](const std::string& name, const std::string& live,
                           std::optional<std::string> restored, Date liveModified) {
        // An empty live string writes no live file, and a missing restored value writes no
        // restored copy, which gives the "gone" and "not restored" cases.
        if (!live.empty()) {
            test::writeFile(compared.stored(name), live);
            setModificationDate(compared.stored(name), liveModified);
        }
        if (restored) {
            test::writeFile(compared.restored(name), *restored);
        }
    };
    write("same", "contents", "contents", backedUpAt);
    write("edited later", "edited", "contents", backedUpAt + seconds{30});
    // Each case from here to "no stored date" has a live file whose contents differ from the
    // restored copy; the live modification date is what separates the cases.
    write("same date", "damaged", "contents", backedUpAt);
    write("older", "damaged", "contents", backedUpAt - hours{1});
    write("no stored date", "damaged", "contents", backedUpAt + hours{1});
    write("not restored", "contents", std::nullopt, backedUpAt);
    write("gone", "", "contents", backedUpAt);
    write("unreadable", "", "contents", backedUpAt);
    // A folder in place of the live file cannot be read as a file, and the table expects that to
    // count as originalGone, not mismatched.
    fs::create_directories(compared.stored("unreadable"));

    const struct {
        const char* name;
        std::optional<Date> storedDate;
        Verdict expected;
    } cases[] = {
        {"same", backedUpAt, Verdict::matched},
        {"edited later", backedUpAt, Verdict::originalChanged},
        {"same date", backedUpAt, Verdict::mismatched},
        {"older", backedUpAt, Verdict::mismatched},
        {"no stored date", std::nullopt, Verdict::mismatched},
        {"not restored", backedUpAt, Verdict::notRestored},
        {"gone", backedUpAt, Verdict::originalGone},
        {"unreadable", backedUpAt, Verdict::originalGone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Size 8 is the length of "contents", and the stored date comes from the case, so "no
        // stored date" gets a node without a date.
        const auto node = fileNode(compared.stored(c.name), 8, c.storedDate);
        const auto outcome = RestoreDrill::compareFile(node, compared.scratch(), compared.identity);
        EXPECT_EQ(outcome.verdict, c.expected) << rawValue(outcome.verdict);
        EXPECT_EQ(outcome.storedPath, compared.stored(c.name));
        // bytes reports the node's listed size whatever the verdict, so every case gives 8.
        EXPECT_EQ(outcome.bytes, 8);
    }
    // A node without a listed size counts as 0 bytes.
    EXPECT_EQ(RestoreDrill::compareFile(fileNode(compared.stored("same"), std::nullopt),
                                        compared.scratch(), compared.identity)
                  .bytes,
              0);
}

TEST(RestoreDrillTest, VerdictsReadBackFromTheirRawValues) {
    // Every verdict must read back from its own raw value.
    for (const auto verdict : allCases<Verdict>()) {
        SCOPED_TRACE(rawValue(verdict));
        EXPECT_EQ(fromRawValue<Verdict>(rawValue(verdict)), verdict);
    }
    EXPECT_EQ(rawValue(Verdict::originalChanged), "originalChanged");
    // The raw values are the case names exactly, so a name with a capital first letter matches no
    // verdict.
    EXPECT_EQ(fromRawValue<Verdict>("OriginalGone"), std::nullopt);
}

TEST(RestoreDrillTest, AMissingPasswordIsKeptAsADrillThatCouldNotRunWithoutAQueueTurn) {
    test::TemporaryFolder folder;
    auto history = std::make_shared<HistoryStore>(folder / "history.sqlite");
    auto queue = std::make_shared<BackupQueue>(2);
    // A fixed clock one day after the backup date, so startedAt can be compared exactly.
    const Date now = backedUpAt + days{1};
    RestoreDrill drill(
        std::make_shared<ResticDriver>(folder / "no-restic", folder / "cache"),
        std::make_shared<RepositoryResolver>(std::make_shared<InMemoryCredentialStore>()), history,
        queue, std::make_shared<TestClock>(now), "this-host", folder / "tmp");
    Repository repository;
    repository.id = RepositoryID::random();
    repository.name = "Archive";
    repository.backend = RepositoryBackend::localFolder((folder / "repo").string());

    // The credential store is empty, and the expectations below show that as a wrong-password
    // failure with no snapshot chosen and no outcomes.
    const auto result =
        drill.run(repository, {10, 67108864, 1800}, [](const std::string& path) { return path; });
    EXPECT_TRUE(result.outcomes.empty());
    EXPECT_FALSE(result.record.passed);
    EXPECT_FALSE(result.record.snapshotID.has_value());
    EXPECT_EQ(result.record.startedAt, now);
    EXPECT_EQ(result.record.filesTested, 0);
    ASSERT_TRUE(result.record.failureDetail.has_value());
    EXPECT_EQ(*result.record.failureDetail,
              StowlarkError::wrongPassword(repository.id.description()).plainEnglishMessage());
    // A run that could not start keeps no drill record; only a run record with the error code is
    // stored.
    EXPECT_FALSE(history->lastDrill(repository.id)) << "no drill record: nothing was compared";
    ASSERT_TRUE(result.notRunBecause.has_value());
    EXPECT_EQ(verdictOf(*result.notRunBecause), RunVerdict::notRun);
    const auto run = history->lastRun(RunKind::restoreDrill, repository.id);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->outcome, RunOutcome::failed);
    EXPECT_EQ(run->errorCode, std::optional<std::string>("wrong_password"));
    EXPECT_EQ(run->errorSentence(), result.record.failureDetail);
    const auto lines = history->logEntries(std::nullopt, LogLevel::debug, 10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::error);
    EXPECT_EQ(lines[0].message,
              "Restore drill of “Archive” could not run: " + *result.record.failureDetail);
    // After the run the queue is no longer busy for the repository, and the scratch folder under
    // "tmp" does not exist.
    EXPECT_FALSE(queue->isBusy(repository.id));
    EXPECT_FALSE(fs::exists(folder / "tmp"));
}

} // namespace
} // namespace stowlark
