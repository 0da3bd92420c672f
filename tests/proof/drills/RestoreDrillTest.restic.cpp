/*
 * Runs RestoreDrill end to end against a real restic repository built in a temporary folder. SetUp
 * saves the password, initializes the repository and writes the live tree. Each test then calls
 * backUp, changes the live files, the credentials or the repository data, and calls drill. The
 * driver, resolver, history and queue are shared by the fixture and the drill under test, so a
 * test can read back the records, log lines and queue state the drill left, and check by relative
 * path which verdict each sampled file got.
 */
#include "proof/drills/RestoreDrill.hpp"

#include "core/history/ActivitySentences.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/KeychainError.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "orchestration/control/BackupQueue.hpp"
#include "proof/health/HealthFindingRules.hpp"
#include "proof/health/HealthInputsReading.hpp"
#include "proof/scheduling/DrillSchedule.hpp"
#include "proof/verification/ProofNotRun.hpp"
#include "tests/support/RepositoryDamage.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using Verdict = RestoreDrill::Verdict;

// Saved as the repository password in SetUp and also given to the damage helpers so they can find
// blobs in the repository.
constexpr const char* password = "drill fixture password";
constexpr const char* thisHost = "drill-host";
// The drill's default size limit; big.bin is written one byte larger, so only the six small files
// are eligible unless a test raises the limit.
constexpr std::int64_t maximumFileSize = 4096;

// The live files the drill samples: six small files, one with glob characters in its name.
const std::map<std::string, std::string> smallFiles = {
    {"a.txt", "alpha"},     {"b.txt", "bravo bravo"},        {"c.txt", "charlie"},
    {"sub/d.txt", "delta"}, {"sub/e.txt", "echo echo echo"}, {"docs/a*b[1].txt", "glob"}};

// DrillResticTest is a repository in a temporary folder holding this host's backup of a small
// tree (the six small files, an empty file and one above the size limit), and a drill over it
// as the application makes one, its scratch folders under "tmp".
class RestoreDrillResticTest : public ::testing::Test {
protected:
    // reference() is resolved through the credential store, so the password is saved before the
    // repository is initialized. The empty file and big.bin are written outside smallFiles, which
    // is why most tests expect six files tested.
    void SetUp() override {
        repository.id = RepositoryID::random();
        repository.name = "Local";
        repository.backend = RepositoryBackend::localFolder((folder / "repo").string());
        credentials->setSecret(password, SecretKind::repositoryPassword, repository.id);
        driver->initializeRepository(reference());
        for (const auto& [name, contents] : smallFiles) {
            test::writeFile(live(name), contents);
        }
        test::writeFile(live("empty"), "");
        test::writeFile(live("big.bin"), test::pseudoRandomBytes(maximumFileSize + 1, 5));
        fs::create_directories(folder / "tmp");
    }

    ResticRepositoryReference reference() const { return resolver->reference(repository); }
    fs::path source() const { return folder / "source"; }
    fs::path live(const std::string& name) const { return source() / name; }

    // backUp makes a snapshot of the tree as the backup engine does: this host's name and
    // the system's tag unless told otherwise.
    std::string backUp(const std::string& host = thisHost,
                       std::vector<std::string> tags = {"stowlark",
                                                        SourceSetID::random().description()}) {
        // A backup that reports no snapshot identifier gives an empty string, which isSnapshot
        // never accepts.
        const auto result =
            driver->backup(reference(), {source().string()}, {}, tags, host, false, false);
        return result.snapshotID.value_or("");
    }

    RestoreDrill::Result drill(std::int64_t limit = maximumFileSize) {
        // Asks for up to 50 files, more than the tree's six or seven eligible ones, so every
        // eligible file is sampled and counts are exact.
        return subject.run(repository, {50, limit, 1800},
                           [](const std::string& path) { return path; });
    }

    std::map<std::string, Verdict> verdicts(const RestoreDrill::Result& result) const {
        std::map<std::string, Verdict> byName;
        for (const auto& outcome : result.outcomes) {
            // Keys verdicts by path relative to the source folder, for example "sub/d.txt".
            byName[fs::relative(outcome.storedPath, source()).string()] = outcome.verdict;
        }
        return byName;
    }

    // isSnapshot: restic 0.14's backup reports the short identifier, the drill records the
    // full one.
    static bool isSnapshot(const std::optional<std::string>& recorded, const std::string& made) {
        // rfind at position 0 is a prefix test; an empty made identifier is refused, since every
        // string starts with the empty string.
        return recorded && !made.empty() && recorded->rfind(made, 0) == 0;
    }

    std::vector<LogEntry> logLines() const {
        return history->logEntries(std::nullopt, LogLevel::debug, 100);
    }

    void expectNoScratchFolderLeft() const {
        // The tmp folder must exist for is_empty, which SetUp ensures.
        EXPECT_TRUE(fs::is_empty(folder / "tmp")) << "the scratch folder is removed";
        EXPECT_FALSE(queue->isBusy(repository.id));
    }

    test::TemporaryFolder folder;
    Repository repository;
    std::shared_ptr<InMemoryCredentialStore> credentials =
        std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<const RepositoryResolver> resolver =
        std::make_shared<RepositoryResolver>(credentials);
    std::shared_ptr<ResticDriver> driver =
        std::make_shared<ResticDriver>(test::resticExecutable, folder / "cache");
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(folder / "history.sqlite");
    std::shared_ptr<BackupQueue> queue = std::make_shared<BackupQueue>(2);
    // The drill under test uses the real system clock and this host's name, and creates its
    // scratch folders under "tmp".
    RestoreDrill subject{driver,   resolver,      history, queue, std::make_shared<SystemClock>(),
                         thisHost, folder / "tmp"};
};

// saved and restored modification times, so that a file can be changed behind the date.
struct timespec modificationTime(const fs::path& file) {
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    struct stat attributes {};
    EXPECT_EQ(::stat(file.c_str(), &attributes), 0);
    return attributes.st_mtim;
}

void setModificationTime(const fs::path& file, struct timespec time) {
    // Sets access and modification time alike to the saved value, nanoseconds included.
    const struct timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST_F(RestoreDrillResticTest, IntactFilesComeBackAndTheDrillPasses) {
    const auto snapshot = backUp();
    // The six small files are tested; their bytes add up as 5+11+7+5+14+4 = 46.
    const auto result = drill();

    EXPECT_TRUE(result.record.passed);
    EXPECT_TRUE(isSnapshot(result.record.snapshotID, snapshot));
    EXPECT_EQ(result.record.filesTested, 6);
    EXPECT_EQ(result.record.filesMatched, 6);
    EXPECT_EQ(result.record.filesNoLongerOnDisk, 0);
    EXPECT_EQ(result.record.filesMismatched, 0);
    std::int64_t bytes = 0;
    for (const auto& [name, contents] : smallFiles) {
        bytes += static_cast<std::int64_t>(contents.size());
        // All six are matched, the name with glob characters included.
        EXPECT_EQ(verdicts(result)[name], Verdict::matched) << name;
    }
    EXPECT_EQ(result.record.bytesVerified, bytes);
    EXPECT_FALSE(result.record.failureDetail.has_value());
    EXPECT_EQ(history->lastDrill(repository.id)->id, result.record.id);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::info);
    EXPECT_EQ(lines[0].category, "drill");
    EXPECT_EQ(lines[0].message,
              "Restore drill of “Local” passed. 6 of 6 test files came back and matched.");
    expectNoScratchFolderLeft();
}

TEST_F(RestoreDrillResticTest, ChangedGoneAndUnreadableOriginalsDoNotFailTheDrill) {
    backUp();
    test::writeFile(live("a.txt"), "edited after the backup");
    // Moves the date 60 seconds past the one the write left, so the edit is clearly later than the
    // backup even when it lands within the same second.
    setModificationTime(live("a.txt"), {modificationTime(live("a.txt")).tv_sec + 60, 0});
    fs::remove(live("b.txt"));
    // A live file that cannot be read (here a folder in its place) tells nothing about the
    // backup: it could not be compared, it did not mismatch.
    fs::remove(live("c.txt"));
    // A folder now stands where c.txt was.
    fs::create_directory(live("c.txt"));

    const auto result = drill();
    const auto byName = verdicts(result);
    EXPECT_EQ(byName.at("a.txt"), Verdict::originalChanged);
    EXPECT_EQ(byName.at("b.txt"), Verdict::originalGone);
    EXPECT_EQ(byName.at("c.txt"), Verdict::originalGone);
    EXPECT_TRUE(result.record.passed);
    EXPECT_EQ(result.record.filesMatched, 3);
    // filesNoLongerOnDisk counts the changed file as well as the two that cannot be read, so three
    // here.
    EXPECT_EQ(result.record.filesNoLongerOnDisk, 3);
    EXPECT_EQ(result.record.filesMismatched, 0);
    expectNoScratchFolderLeft();
}

// A file edited since the backup and a file deleted since are both left uncompared, each
// told for what happened to it, in the record kept and in the card's sentence.
TEST_F(RestoreDrillResticTest, OriginalsChangedSinceTheBackupAreToldApartFromGoneOnes) {
    const auto edit = [this](const std::string& name) {
        // The date is read before the write so the new one is a whole minute past the backed-up
        // date.
        const auto before = modificationTime(live(name));
        test::writeFile(live(name), "edited after the backup");
        setModificationTime(live(name), {before.tv_sec + 60, 0});
    };
    const struct {
        const char* label;
        std::function<void()> change;
        std::int64_t matched, changed, gone;
        std::string sentence;
    } cases[] = {
        {"three edited",
         [&] {
             for (const auto* name : {"a.txt", "b.txt", "c.txt"}) {
                 edit(name);
             }
         },
         3, 3, 0,
         "3 of 6 test files restored and matched. 3 more could not be compared because their "
         "originals have changed on this computer since the backup."},
        {"three deleted",
         [&] {
             for (const auto* name : {"a.txt", "b.txt", "c.txt"}) {
                 fs::remove(live(name));
             }
         },
         3, 0, 3,
         "3 of 6 test files restored and matched. 3 more could not be compared because their "
         "originals no longer exist on this computer."},
        {"one edited and one deleted",
         [&] {
             edit("sub/d.txt");
             fs::remove(live("sub/e.txt"));
         },
         1, 1, 1,
         "1 of 3 test files restored and matched. 2 more could not be compared: 1 had changed "
         "on this computer since the backup, and 1 no longer exists on it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case backs up afresh over the tree the last case left. By the third case a.txt,
        // b.txt and c.txt are gone, so only sub/d.txt, sub/e.txt and the glob file are tested,
        // hence "1 of 3".
        backUp();
        c.change();
        const auto result = drill();
        EXPECT_EQ(result.record.filesMatched, c.matched);
        // Changed and gone files are counted together here; filesChangedSinceBackup holds the
        // changed ones alone.
        EXPECT_EQ(result.record.filesNoLongerOnDisk, c.changed + c.gone);
        EXPECT_EQ(result.record.filesChangedSinceBackup, c.changed);
        const auto stored = history->lastDrill(repository.id);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->id, result.record.id);
        EXPECT_EQ(stored->filesNoLongerOnDisk, c.changed + c.gone);
        EXPECT_EQ(stored->filesChangedSinceBackup, c.changed);
        EXPECT_TRUE(result.record.passed);
        EXPECT_EQ(ActivityOutcome::forDrill(*stored, {}).sentence, c.sentence);
    }
}

TEST_F(RestoreDrillResticTest, ADifferentCopyBehindAnUnchangedDateFailsTheDrill) {
    backUp();
    const auto before = modificationTime(live("sub/d.txt"));
    // Same length and, after the next line, the same date: only the contents differ, so
    // compareFile can only see it by digest.
    test::writeFile(live("sub/d.txt"), "DELTA");
    setModificationTime(live("sub/d.txt"), before);

    const auto result = drill();
    EXPECT_EQ(verdicts(result).at("sub/d.txt"), Verdict::mismatched);
    EXPECT_FALSE(result.record.passed);
    EXPECT_EQ(result.record.filesMismatched, 1);
    EXPECT_EQ(result.record.filesMatched, 5);
    EXPECT_EQ(result.record.failureDetail,
              std::optional<std::string>("1 of 6 test files did not come back correctly."));
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::error);
    EXPECT_EQ(lines[0].message, "Restore drill of “Local” FAILED. 1 of 6 did not match.");
    expectNoScratchFolderLeft();
}

// A destination with no snapshot, and one holding only backups this computer's drill cannot
// compare (another host's, one made by hand), each say so truly and test nothing.
TEST_F(RestoreDrillResticTest, NoSnapshotOfThisComputerLeavesNothingToTestAndSaysWhy) {
    // Each case must end inconclusive with nothing tested, no log line and no scratch folder left.
    const auto drillSays = [&](const std::string& detail) {
        const auto result = drill();
        EXPECT_FALSE(result.record.passed);
        EXPECT_FALSE(result.record.snapshotID.has_value());
        EXPECT_EQ(result.record.failureDetail, std::optional<std::string>(detail));
        EXPECT_EQ(verdictOf(result.record), RunVerdict::inconclusive);
        EXPECT_EQ(result.record.filesTested, 0);
        EXPECT_EQ(result.record.filesMismatched, 0);
        EXPECT_TRUE(result.outcomes.empty());
        EXPECT_TRUE(logLines().empty());
        expectNoScratchFolderLeft();
    };
    {
        SCOPED_TRACE("an empty repository");
        drillSays("There are no snapshots to test yet.");
    }
    // One snapshot under another host's name and one of this host without the "stowlark" tag; the
    // drill is expected to pass over both.
    backUp("elsewhere");
    backUp(thisHost, {"made-by-hand"});
    {
        SCOPED_TRACE("another host's snapshot and one made by hand");
        drillSays("This destination holds backups, but none that Stowlark made of this "
                  "computer, so there is nothing to test.");
    }
}

TEST_F(RestoreDrillResticTest, ThisHostsNewestSnapshotIsTestedNotAnotherHostsNewerOne) {
    // Saves the live dates so the originals can be put back exactly as this host backed them up.
    std::map<std::string, struct timespec> dates;
    for (const auto& [name, contents] : smallFiles) {
        dates[name] = modificationTime(live(name));
    }
    backUp(thisHost, {"stowlark"});
    // The second of this host's two backups is the newest and the one expected to be tested.
    const auto ours = backUp(thisHost, {"stowlark"});
    // Another computer backs up other contents at the same paths, later.
    for (const auto& [name, contents] : smallFiles) {
        test::writeFile(live(name), contents + " elsewhere");
    }
    backUp("elsewhere");
    // Puts back the original contents and dates, so the live tree agrees with this host's
    // snapshot, not the other host's.
    for (const auto& [name, contents] : smallFiles) {
        test::writeFile(live(name), contents);
        setModificationTime(live(name), dates[name]);
    }

    const auto result = drill();
    EXPECT_TRUE(isSnapshot(result.record.snapshotID, ours));
    EXPECT_TRUE(result.record.passed);
    EXPECT_EQ(result.record.filesMatched, 6);
}

// A drill that compared nothing neither passed nor failed: the Log tells it so, as a warning,
// with the reason the record keeps.
TEST_F(RestoreDrillResticTest, NoOriginalLeftMeansNothingCouldBeCompared) {
    backUp();
    for (const auto& [name, contents] : smallFiles) {
        // Only the six small files are removed; the empty file and big.bin stay but are not
        // eligible, so every sampled original is gone.
        fs::remove(live(name));
    }
    const auto result = drill();
    EXPECT_FALSE(result.record.passed);
    EXPECT_EQ(verdictOf(result.record), RunVerdict::inconclusive);
    EXPECT_EQ(result.record.filesNoLongerOnDisk, 6);
    const std::string reason = "None of the files chosen for this test still exist on this "
                               "computer, so nothing could be compared.";
    EXPECT_EQ(result.record.failureDetail, reason);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::warning);
    EXPECT_EQ(lines[0].message, "Restore drill of “Local” was inconclusive. " + reason);
    expectNoScratchFolderLeft();
}

// A drill that an error stops is a failure of the destination and reaches the Log; one the
// user stops is not.
TEST_F(RestoreDrillResticTest, ADrillStoppedByAnErrorWritesAnErrorLineAndAStopWritesNone) {
    backUp();
    std::stop_source stopped;
    // The stop is requested before run begins, so the drill is stopped from the start.
    stopped.request_stop();
    const auto canceled = subject.run(
        repository, {50, maximumFileSize, 1800}, [](const std::string& path) { return path; },
        stopped.get_token());
    EXPECT_FALSE(canceled.record.passed);
    EXPECT_TRUE(logLines().empty());

    // Replaces the saved password with a wrong one for the second run.
    credentials->setSecret("not the password", SecretKind::repositoryPassword, repository.id);
    const auto refused = drill();
    EXPECT_FALSE(refused.record.passed);
    EXPECT_EQ(
        refused.record.failureDetail,
        std::optional<std::string>("The saved password does not open this backup destination."));
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::error);
    EXPECT_EQ(lines[0].category, "drill");
    EXPECT_EQ(lines[0].repositoryID, repository.id.description());
    EXPECT_EQ(lines[0].message, "Restore drill of “Local” could not run: The saved password "
                                "does not open this backup destination.");
    // Neither the stopped run nor the refused run leaves a drill record.
    EXPECT_FALSE(history->lastDrill(repository.id)) << "neither compared anything";
    EXPECT_EQ(history->lastRun(RunKind::restoreDrill, repository.id)->errorCode,
              std::optional<std::string>("wrong_password"));
}

// A keyring still locked after an automatic login refuses the password: the restore test
// could not run, which says nothing of the backup, and it waits an hour.
TEST_F(RestoreDrillResticTest, AKeyringThatRefusesThePasswordIsNoDamage) {
    backUp();
    // Every read of the credential store now throws this error, until it is cleared after the
    // drill.
    credentials->failure = std::make_exception_ptr(
        KeychainError::unexpectedStatus(2, "read", "The keyring that holds the secret is locked"));
    const auto refused = drill();
    credentials->failure = nullptr;
    // Built only for its wording, message and suggested fix, to compare with what the drill and
    // health findings report.
    const auto keyring = StowlarkError::keyringUnavailable("");

    EXPECT_FALSE(refused.record.passed);
    EXPECT_FALSE(refused.record.repositoryDamaged);
    ASSERT_TRUE(refused.notRunBecause.has_value());
    EXPECT_EQ(verdictOf(*refused.notRunBecause), RunVerdict::notRun);
    EXPECT_FALSE(history->lastDrill(repository.id)) << "no drill record, which reads as a verdict";
    const auto run = history->lastRun(RunKind::restoreDrill, repository.id);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->errorCode, std::optional<std::string>("keyring_unavailable"));
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message,
              "Restore drill of “Local” could not run: " + keyring.plainEnglishMessage());

    const SystemClock clock;
    // Health is read from history alone: a run that could not read the password must not count as
    // damage or a failed drill or verification.
    const auto inputs = readHealthInputs(repository, *history, {});
    EXPECT_FALSE(damageFoundSince(inputs, clock));
    const auto findings = healthFindings(inputs, clock);
    for (const auto& finding : findings) {
        EXPECT_NE(finding.kind, HealthFinding::Kind::drillFailed) << finding.message;
        EXPECT_NE(finding.kind, HealthFinding::Kind::verificationFailed) << finding.message;
    }
    const auto notRun =
        std::find_if(findings.begin(), findings.end(), [](const HealthFinding& finding) {
            return finding.kind == HealthFinding::Kind::checkCouldNotRun;
        });
    ASSERT_NE(notRun, findings.end());
    EXPECT_EQ(notRun->message,
              "The last restore test of “Local” could not run. " + keyring.plainEnglishMessage());
    EXPECT_EQ(notRun->suggestion, keyring.suggestedFix());
    // With no drill record, the schedule waits notRunRetryDelay after the refused run finished
    // before the drill is due again.
    EXPECT_EQ(DrillSchedule::decide(std::nullopt, 7, clock.now(), run->finishedAt),
              DrillSchedule::Decision::notDue(addingSeconds(run->finishedAt, notRunRetryDelay)));
}

TEST_F(RestoreDrillResticTest, OnlyFilesUpToTheLimitAreEligible) {
    // With the small files removed, the snapshot holds only the empty file and big.bin.
    for (const auto& [name, contents] : smallFiles) {
        fs::remove(live(name));
    }
    const auto snapshot = backUp();
    const std::int64_t big = maximumFileSize + 1;

    // A limit one byte below big.bin leaves no eligible file, yet the snapshot is still recorded
    // and no log line is written.
    const auto none = drill(big - 1);
    EXPECT_FALSE(none.record.passed);
    EXPECT_TRUE(isSnapshot(none.record.snapshotID, snapshot));
    EXPECT_EQ(
        none.record.failureDetail,
        std::optional<std::string>("The latest snapshot contains no files small enough to test."));
    EXPECT_TRUE(logLines().empty());

    // The limit is inclusive: at exactly 4097 bytes big.bin is tested, and bytesVerified is its
    // 4097 bytes.
    const auto one = drill(big);
    EXPECT_TRUE(one.record.passed);
    EXPECT_EQ(one.record.filesTested, 1);
    EXPECT_EQ(one.record.bytesVerified, big);
    expectNoScratchFolderLeft();
}

// damageSentence is how the system words damage that restic met in the stored data.
std::string damageSentence() {
    // The tests compare only against this message, built with empty details.
    return StowlarkError::corruptedPack("", {}, "").plainEnglishMessage();
}

// restic reads past a blob that does not decrypt and restores the rest: the drill compares what
// came back, counts the file that did not as failed, and says it met damage.
TEST_F(RestoreDrillResticTest, ADamagedDataPackFailsTheDrillWithWhatCameBackCounted) {
    backUp();
    // Damages the middle of the first data blob in the repository folder.
    test::damageMiddle(test::firstBlobOf(folder / "repo", password, "data"));

    // Every file with contents is sampled, so that the damaged one is among them.
    const auto result = drill(maximumFileSize + 1);
    EXPECT_FALSE(result.record.passed);
    EXPECT_TRUE(result.record.repositoryDamaged);
    EXPECT_EQ(verdictOf(result.record), RunVerdict::failed);
    EXPECT_FALSE(result.notRunBecause.has_value()) << "it read the backup";
    // Seven files are tested: the six small ones and big.bin; the empty file is still not
    // eligible.
    EXPECT_EQ(result.record.filesTested, 7);
    EXPECT_EQ(result.record.filesMatched, 6);
    EXPECT_EQ(result.record.filesMismatched, 1);
    // The file whose data did not come back is notRestored, and it is counted among
    // filesMismatched.
    EXPECT_EQ(std::count_if(result.outcomes.begin(), result.outcomes.end(),
                            [](const RestoreDrill::FileOutcome& outcome) {
                                return outcome.verdict == Verdict::notRestored;
                            }),
              1);
    EXPECT_EQ(result.record.failureDetail,
              "1 of 7 test files did not come back correctly. " + damageSentence());
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::error);
    EXPECT_EQ(lines[0].message,
              "Restore drill of “Local” FAILED. 1 of 7 did not match. " + damageSentence());
    const auto recorded = history->lastDrill(repository.id);
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->id, result.record.id);
    EXPECT_TRUE(recorded->repositoryDamaged);
    expectNoScratchFolderLeft();
}

// The shared cache keeps the tree packs a backup wrote: a drill that read them there would
// pass over a tree damaged at the destination. It reads the repository itself and fails.
TEST_F(RestoreDrillResticTest, ADamagedTreeFailsTheDrillThoughTheSharedCacheHoldsItWhole) {
    const auto snapshot = backUp();
    // Listing the snapshot before the damage succeeds, so the repository's trees are readable at
    // this point.
    ASSERT_FALSE(driver->list(reference(), snapshot, std::nullopt, true).empty());
    test::damageMiddle(test::firstBlobOf(folder / "repo", password, "tree"));
    // The listing through the shared cache still works after the damage, so only a read from the
    // repository itself can find it.
    ASSERT_FALSE(driver->list(reference(), snapshot, std::nullopt, true).empty())
        << "the shared cache still holds the tree whole";

    const auto result = drill();
    EXPECT_FALSE(result.record.passed);
    EXPECT_TRUE(result.record.repositoryDamaged);
    // The drill fails before any file is compared, and its log line reads "failed:" with the
    // damage sentence, not the "FAILED." counts wording.
    EXPECT_EQ(result.record.filesTested, 0);
    EXPECT_EQ(result.record.failureDetail, damageSentence());
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::error);
    EXPECT_EQ(lines[0].message, "Restore drill of “Local” failed: " + damageSentence());
    expectNoScratchFolderLeft();
    // No folder with the drill cache prefix may be left in the shared cache folder.
    for (const auto& entry : fs::directory_iterator(folder / "cache")) {
        EXPECT_THAT(entry.path().filename().string(),
                    testing::Not(testing::StartsWith("restic-drill-cache-")))
            << "the drill's own cache is removed";
    }
}

} // namespace
} // namespace stowlark
