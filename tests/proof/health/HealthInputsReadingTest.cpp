/*
 * Checks readHealthInputs, which builds one destination's HealthInputs from its Repository
 * settings, a HistoryStore and the DestinationConditions passed in. Runs, checks, drills and log
 * lines are recorded through HistoryBuilder, then the returned inputs are compared whole or field
 * by field. The cases cover an empty history, the newest success and the failures after it,
 * restores that met damage, checks that could not run and what ends them, and failed-check rows
 * kept before such checks had runs of their own. Drill histories are also fed on through
 * HealthMonitor and NotificationPolicy, and one case reads a database whose tables are gone.
 */
#include "proof/health/HealthInputsReading.hpp"

#include "core/model/StowlarkError.hpp"
#include "proof/health/HealthMonitor.hpp"
#include "proof/notifications/NotificationPolicy.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/TestSupport.hpp"

#include <SQLiteCpp/Database.h>
#include <functional>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using test::HistoryBuilder;

// Fixed instant that every recorded run is dated against; the fixture and the drill test place
// their runs minutes or hours before it.
const Date now = dateFromUnixSeconds(1'710'504'000);

// Builds a repository with a fresh random id, a fixed name and check intervals of 7, 30 and 14
// days. The three values differ, so a test can tell which setting landed in which input field.
Repository destination(RepositoryBackend backend) {
    Repository repository;
    repository.id = RepositoryID::random();
    repository.name = "Studio Disk";
    repository.backend = std::move(backend);
    repository.structureCheckIntervalDays = 7;
    repository.readDataCheckIntervalDays = 30;
    repository.restoreDrillIntervalDays = 14;
    return repository;
}

// With nothing recorded, every field taken from history must stay at its default, because the
// whole struct is compared at once. Only the name, the three intervals, the conditions passed in
// and the sync service recognised from the folder path may differ.
TEST(HealthInputsReadingTest, AnEmptyHistoryIsNothingOnRecord) {
    const auto repository = destination(RepositoryBackend::localFolder("/home/ana/Dropbox/backup"));
    const auto history = HistoryStore::inMemory();
    const auto inputs = readHealthInputs(repository, history,
                                         {.pausedByApplication = true,
                                          .reachable = false,
                                          .freeBytes = 123,
                                          .localSnapshotsAvailable = true});
    HealthInputs expected;
    expected.repositoryName = "Studio Disk";
    expected.isPaused = true;
    expected.destinationReachable = false;
    expected.destinationSyncService = CloudStorageDetector::Service::dropbox;
    expected.freeBytesAtDestination = 123;
    // The read-data interval is expected under dataCheckIntervalDays and the restore-drill
    // interval under drillIntervalDays, each under the inputs' own name.
    expected.structureCheckIntervalDays = 7;
    expected.dataCheckIntervalDays = 30;
    expected.drillIntervalDays = 14;
    EXPECT_EQ(inputs, expected);
}

// Fixture with one history shared by the tests below: a successful backup with omissions, a
// restore, two later failed backups, another destination's newer success, and a structure check, a
// failed data check and a drill, all dated against now.
class HealthInputsHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The success ran from three hours to two hours ago. The omitted count and snapshot flag
        // set on it are what the inputs must report for the last backup.
        auto success = HistoryBuilder::run(repository.id, RunKind::backup,
                                           RunOutcome::succeededWithOmissions, now - 3h, now - 2h);
        success.omittedItemCount = 4;
        success.usedSnapshot = false;
        history.record(success);
        history.record(HistoryBuilder::run(repository.id, RunKind::restore, RunOutcome::succeeded,
                                           now - 90min, now - 80min));
        // Two failed backups end 60 and 30 minutes ago, both after the success, so the failure
        // streak read back is 2.
        for (const auto finished : {now - 60min, now - 30min}) {
            history.record(HistoryBuilder::run(repository.id, RunKind::backup, RunOutcome::failed,
                                               finished - 5min, finished));
        }
        // A newer success under a different random id must neither reset that streak nor become
        // the last success; the test expects only this repository's runs to count.
        history.record(HistoryBuilder::run(RepositoryID::random(), RunKind::backup,
                                           RunOutcome::succeeded, now - 10min, now - 1min));
        history.record(HistoryBuilder::check(repository.id, RunKind::structureCheck, now - 5h));
        // The data check is recorded as failed, so the test can show that a failed check is still
        // returned as the last data check.
        history.record(HistoryBuilder::check(repository.id, RunKind::dataCheck, now - 6h, false));
        history.record(HistoryBuilder::drill(repository.id, now - 7h));
    }

    // An SFTP backend, for which the test expects no sync service.
    Repository repository = destination(RepositoryBackend::sftp("ana", "nas.local", 22, "/srv"));
    HistoryStore history = HistoryStore::inMemory();
};

TEST_F(HealthInputsHistoryTest, TheNewestSuccessAndTheFailuresSinceDescribeTheLastBackup) {
    const auto inputs = readHealthInputs(repository, history, {});
    // The success ended two hours ago. Neither the failures after it nor the other destination's
    // success one minute ago moves it.
    EXPECT_EQ(inputs.lastSuccessfulBackup, now - 2h);
    EXPECT_EQ(inputs.consecutiveBackupFailures, 2);
    EXPECT_EQ(inputs.lastBackupOmittedCount, 4);
    // The success is built by HistoryBuilder::run, with only its omitted count and snapshot flag
    // changed here, so the file count of 6 comes from that builder.
    EXPECT_EQ(inputs.lastBackupFileCount, 6);
    // With default conditions, the snapshot flag recorded on the success comes through as false
    // rather than unknown.
    EXPECT_EQ(inputs.lastBackupUsedSnapshot, false);
    ASSERT_TRUE(inputs.lastStructureCheck);
    EXPECT_EQ(inputs.lastStructureCheck->finishedAt, now - 5h);
    ASSERT_TRUE(inputs.lastDataCheck);
    EXPECT_FALSE(inputs.lastDataCheck->passed);
    ASSERT_TRUE(inputs.lastDrill);
    EXPECT_EQ(inputs.lastDrill->finishedAt, now - 7h);
    EXPECT_FALSE(inputs.isPaused);
    EXPECT_EQ(inputs.destinationSyncService, std::nullopt);
    // Nothing in the history gives a size, so the estimate stays empty.
    EXPECT_EQ(inputs.estimatedBackupSize, std::nullopt);
}

// Without a local snapshot mechanism at the destination, snapshot use is reported as unknown. The
// rest of the record, such as the last success, is still read from history.
TEST_F(HealthInputsHistoryTest, SnapshotUseIsUnknownWithoutASnapshotMechanism) {
    DestinationConditions conditions;
    conditions.localSnapshotsAvailable = false;
    const auto inputs = readHealthInputs(repository, history, conditions);
    EXPECT_EQ(inputs.lastBackupUsedSnapshot, std::nullopt);
    EXPECT_EQ(inputs.lastSuccessfulBackup, now - 2h);
}

// The restore that met damage stays on record through the restores after it that did not.
TEST_F(HealthInputsHistoryTest, TheNewestRestoreThatMetDamagedDataIsRead) {
    // The fixture's only restore succeeded, so before the restores below are added there is no
    // damaged restore on record.
    EXPECT_EQ(readHealthInputs(repository, history, {}).lastDamagedRestore, std::nullopt);
    // Records a one-minute restore of this repository ending at finished, with the given error
    // code, and returns it so the result can be compared with it.
    const auto restore = [&](Date finished, RunOutcome outcome, std::optional<std::string> code) {
        auto run = HistoryBuilder::run(repository.id, RunKind::restore, outcome, finished - 1min,
                                       finished);
        run.errorCode = std::move(code);
        history.record(run);
        return run;
    };
    // Only this oldest failure carries the damage code. The network failure, the failure with no
    // code and the success after it must not replace it, so the record from 50 minutes ago is
    // expected.
    const auto damaged = restore(now - 50min, RunOutcome::failed, "corrupted_pack");
    restore(now - 40min, RunOutcome::failed, "network_unreachable");
    restore(now - 35min, RunOutcome::failed, std::nullopt);
    restore(now - 20min, RunOutcome::succeeded, std::nullopt);
    EXPECT_EQ(readHealthInputs(repository, history, {}).lastDamagedRestore, damaged);
    // The code the health rules look for is the one restic's damage is stored under.
    EXPECT_EQ(StowlarkError::corruptedPack("repo", {"aa11"}, "").code(), damagedDataErrorCode);
}

// notRunCheck is a check that could not read the repository, kept as a run of its kind.
RunRecord notRunCheck(const RepositoryID& id, RunKind kind, Date finished,
                      const StowlarkError& error) {
    // One-second failed run of the check's own kind, with code and detail taken from the error.
    // The bracketed tail follows the stored form of a detail, a sentence with a description after
    // it.
    auto run = HistoryBuilder::run(id, kind, RunOutcome::failed, finished - 1s, finished);
    run.errorCode = std::string(error.code());
    run.errorDetail = error.plainEnglishMessage() + " [...]";
    return run;
}

// A run that opened the repository after a check could not run shows that whatever stopped it
// is mended: a backup or a check that ran.
TEST_F(HealthInputsHistoryTest, ARunThatOpenedTheRepositorySinceEndsACheckThatCouldNotRun) {
    // No keyring read is passed in these cases, so only the runs recorded after the check can end
    // it.
    const auto refused = StowlarkError::keyringUnavailable("locked");
    const struct {
        const char* label;
        std::function<void(HistoryStore&, Date)> since;
        bool ended;
    } cases[] = {
        {"nothing since", [](HistoryStore&, Date) {}, false},
        {"a backup that failed",
         [&](HistoryStore& store, Date at) {
             store.record(HistoryBuilder::run(repository.id, RunKind::backup, RunOutcome::failed,
                                              at, at + 1min));
         },
         false},
        {"a backup that succeeded",
         [&](HistoryStore& store, Date at) {
             store.record(HistoryBuilder::run(repository.id, RunKind::backup, RunOutcome::succeeded,
                                              at, at + 1min));
         },
         true},
        {"a check of another kind that ran",
         [&](HistoryStore& store, Date at) {
             store.record(HistoryBuilder::check(repository.id, RunKind::dataCheck, at + 1min));
         },
         true},
        {"a backup of another destination",
         [&](HistoryStore& store, Date at) {
             store.record(HistoryBuilder::run(RepositoryID::random(), RunKind::backup,
                                              RunOutcome::succeeded, at, at + 1min));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto store = HistoryStore::inMemory();
        // The check fails ten minutes ago and each case's run starts five minutes ago, so
        // everything since records comes after the failure.
        store.record(notRunCheck(repository.id, RunKind::structureCheck, now - 10min, refused));
        c.since(store, now - 5min);
        const auto inputs = readHealthInputs(repository, store, {});
        // A check that could not run must still be reported exactly when nothing since ended it. A
        // failed backup or another destination's success leaves it standing; a successful backup
        // or a data check that ran ends it.
        EXPECT_EQ(inputs.lastCheckNotRun.has_value(), !c.ended);
    }
}

// A check that the keyring stopped no longer stands once a look read the password from the
// keyring after it; one that something else stopped waits for a run that opens the repository.
TEST_F(HealthInputsHistoryTest, AKeyringReadSinceEndsOnlyACheckTheKeyringStopped) {
    // Each case sets the keyring read one minute before or after this failure, or leaves it unset.
    const auto failedAt = now - 10min;
    const struct {
        const char* label;
        StowlarkError error;
        std::optional<Date> keyringReadAt;
        bool ended;
    } cases[] = {
        {"keyring, never read since", StowlarkError::keyringNotUnlocked("dismissed"), std::nullopt,
         false},
        {"keyring, read before it failed", StowlarkError::keyringUnavailable("locked"),
         failedAt - 1min, false},
        {"keyring, read after", StowlarkError::keyringNotUnlocked("dismissed"), failedAt + 1min,
         true},
        {"keyring silent, read after", StowlarkError::keyringUnavailable("silent", false),
         failedAt + 1min, true},
        {"wrong password, keyring read after", StowlarkError::wrongPassword("/srv"),
         failedAt + 1min, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto store = HistoryStore::inMemory();
        store.record(notRunCheck(repository.id, RunKind::structureCheck, failedAt, c.error));
        DestinationConditions conditions;
        conditions.keyringReadAt = c.keyringReadAt;
        const auto inputs = readHealthInputs(repository, store, conditions);
        // Only keyring errors are ended by a later read. The wrong-password case reads the keyring
        // after the failure and still keeps the check on record.
        EXPECT_EQ(inputs.lastCheckNotRun.has_value(), !c.ended);
    }
}

// Before a check that could not run had a run of its own it was kept as a failed check, with
// an error line naming its code. Such a row reads as the check that could not run it was; the
// check that ran before it stands.
TEST_F(HealthInputsHistoryTest, AFailedCheckStoredWithACodeOtherThanDamageCouldNotRun) {
    // The row as it was kept: one error, no pack, with the error line written at its end.
    const auto oldRow = [&](HistoryStore& store, Date finished, const std::string& line) {
        // Builds a failed structure check ending at finished and started two seconds before. When
        // a line is given, it also records an error log entry at the same instant, in the
        // verification category and tagged with this repository's id, whose text carries the code
        // the test expects to be read back.
        auto record =
            HistoryBuilder::check(repository.id, RunKind::structureCheck, finished, false);
        record.startedAt = finished - 2s;
        if (!line.empty()) {
            auto entry = HistoryBuilder::logEntry(LogLevel::error, finished, line);
            entry.category = "verification";
            entry.repositoryID = repository.id.description();
            store.record(entry);
        }
        store.record(record);
        return record;
    };
    const struct {
        const char* label;
        std::string line;
        std::optional<std::string> code;
    } cases[] = {
        {"the application's words",
         "Integrity check of “Studio Disk” failed: wrong_password — The saved password does not "
         "open this backup destination.",
         "wrong_password"},
        {"the plain form", "structureCheck failed: repo_locked — This backup destination is busy.",
         "repo_locked"},
        {"the engine's unknown failure",
         "Integrity check of “Studio Disk” failed: restic_failed — The backup engine reported a "
         "problem.",
         "restic_failed"},
        {"damage",
         "structureCheck failed: corrupted_pack — Some of the stored data files are "
         "damaged.",
         std::nullopt},
        {"a check that found faults",
         "Integrity check of “Studio Disk” failed: the check found 2 problems in the repository.",
         std::nullopt},
        {"no line at all", "", std::nullopt},
    };
    // Lines that name a code other than the damage code turn the old row into a check that could
    // not run with that code. The damage code, a count of faults or no line at all keep it as a
    // failed check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto store = HistoryStore::inMemory();
        // A passed check three hours before the old row, so when the row turns out to be a check
        // that could not run, this one remains the last structure check.
        const auto ran = HistoryBuilder::check(repository.id, RunKind::structureCheck, now - 3h);
        store.record(ran);
        const auto old = oldRow(store, now - 1h, c.line);
        const auto inputs = readHealthInputs(repository, store, {});
        if (c.code) {
            ASSERT_TRUE(inputs.lastStructureCheck);
            EXPECT_EQ(inputs.lastStructureCheck->id, ran.id);
            ASSERT_TRUE(inputs.lastCheckNotRun);
            // The not-run record keeps the old row's kind and finish time and takes its code from
            // the line.
            EXPECT_EQ(inputs.lastCheckNotRun->errorCode, c.code);
            EXPECT_EQ(inputs.lastCheckNotRun->kind, RunKind::structureCheck);
            EXPECT_EQ(inputs.lastCheckNotRun->finishedAt, old.finishedAt);
        } else {
            ASSERT_TRUE(inputs.lastStructureCheck);
            EXPECT_EQ(inputs.lastStructureCheck->id, old.id) << "damage stays damage";
            EXPECT_FALSE(inputs.lastCheckNotRun);
        }
    }
}

// A failed restore test stays told until one passes: a test that compared nothing since has
// not shown the files restore. Drills are given oldest first, an hour apart, after a backup.
TEST(HealthInputsReadingTest, AFailedDrillStaysToldUntilADrillPasses) {
    // An inconclusive drill is built below as one that compared no file, because every file it
    // tested is gone from disk.
    enum Drill { failed, passed, inconclusive };
    const std::string failure = "1 of 10 test files did not restore correctly from “Studio Disk”";
    const struct {
        const char* label;
        std::vector<Drill> drills;
        HealthState state;
        std::optional<std::string> told;
    } cases[] = {
        {"failed", {failed}, HealthState::failed, failure + "."},
        {"failed, then inconclusive",
         {failed, inconclusive},
         HealthState::failed,
         failure + " in an earlier restore test."},
        {"failed, then inconclusive twice",
         {failed, inconclusive, inconclusive},
         HealthState::failed,
         failure + " in an earlier restore test."},
        {"failed, passed, then inconclusive",
         {failed, passed, inconclusive},
         HealthState::atRisk,
         std::nullopt},
        {"passed, then inconclusive", {passed, inconclusive}, HealthState::atRisk, std::nullopt},
        {"inconclusive", {inconclusive}, HealthState::atRisk, std::nullopt},
    };
    // One test clock at now, shared by the monitor and the notification policy below.
    const auto clock = std::make_shared<TestClock>(now);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto repository = destination(RepositoryBackend::localFolder("/media/ana/Disk"));
        auto history = HistoryStore::inMemory();
        // The backup ends 11 hours ago, before every drill, so no drill predates the current
        // backup.
        history.record(HistoryBuilder::run(repository.id, RunKind::backup, RunOutcome::succeeded,
                                           now - 12h, now - 11h));
        auto at = now - 10h;
        for (const auto drill : c.drills) {
            // The pre-increment puts the first drill nine hours ago and each next one an hour
            // later. Drills are recorded oldest first, so the last in the list is the newest.
            auto record = HistoryBuilder::drill(repository.id, at += 1h, drill == passed);
            if (drill == inconclusive) {
                // No file matched and none mismatched, with every tested file no longer on disk:
                // the drill compared nothing.
                record.filesMatched = 0;
                record.filesMismatched = 0;
                record.filesNoLongerOnDisk = record.filesTested;
            }
            history.record(record);
        }

        const auto inputs = readHealthInputs(repository, history, {});
        // The inputs read from history go straight into HealthMonitor, so each case covers the
        // whole path from stored drills to findings.
        const auto assessment = HealthMonitor(clock).assess(inputs);
        EXPECT_EQ(assessment.state, c.state);
        std::vector<std::string> failures;
        for (const auto& finding : assessment.findings) {
            if (finding.kind == HealthFinding::Kind::drillFailed) {
                failures.push_back(finding.message);
            }
            // When the newest drill compared nothing, no finding's message may contain FAILED,
            // whatever the earlier drills were.
            if (c.drills.back() == inconclusive) {
                EXPECT_EQ(finding.message.find("FAILED"), std::string::npos) << finding.message;
            }
        }
        // Exactly one drillFailed finding is expected while no drill has passed since the failure,
        // and none otherwise. With inconclusive drills after the failure it is worded as an
        // earlier restore test.
        EXPECT_EQ(failures, c.told ? std::vector{*c.told} : std::vector<std::string>{});
        if (c.told) {
            // The told failure must also be the headline, so it outranks the at-risk findings the
            // inconclusive drills add.
            EXPECT_EQ(assessment.headline, *c.told);
        }
        // Only a failure is news: the newest drill's own finding, when it compared nothing,
        // posts none.
        const auto posted =
            NotificationPolicy(clock).evaluate(repository, assessment, 0, {}).notifications;
        // Only a told failure posts a notification; every other case posts nothing.
        ASSERT_EQ(posted.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(posted[0].title, "A restore test failed");
            EXPECT_TRUE(posted[0].body.starts_with(*c.told)) << posted[0].body;
        }
    }
}

// Writes real rows to an SQLite file, then drops the run, verification and drill tables outside
// the store. readHealthInputs must then report no history instead of failing, while settings such
// as the pause still come through.
TEST(HealthInputsReadingTest, AHistoryThatCannotBeReadCountsAsNothingOnRecord) {
    test::TemporaryFolder folder;
    const auto path = folder / "history.sqlite";
    auto repository = destination(RepositoryBackend::sftp("ana", "nas.local", 22, "/srv"));
    repository.isPaused = true;
    HistoryStore history(path);
    history.record(HistoryBuilder::run(repository.id, RunKind::backup, RunOutcome::succeeded,
                                       now - 3h, now - 2h));
    history.record(HistoryBuilder::drill(repository.id, now - 7h));
    {
        // The scope closes this second connection before the store reads again.
        SQLite::Database database(path.string(), SQLite::OPEN_READWRITE);
        database.exec("DROP TABLE run; DROP TABLE verification; DROP TABLE drill;");
    }
    const auto inputs = readHealthInputs(repository, history, {});
    EXPECT_EQ(inputs.lastSuccessfulBackup, std::nullopt);
    EXPECT_EQ(inputs.consecutiveBackupFailures, 0);
    EXPECT_EQ(inputs.lastBackupFileCount, std::nullopt);
    EXPECT_EQ(inputs.lastStructureCheck, std::nullopt);
    EXPECT_EQ(inputs.lastDrill, std::nullopt);
    EXPECT_TRUE(inputs.isPaused);
}

} // namespace
} // namespace stowlark
