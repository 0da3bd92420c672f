#include "proof/health/HealthInputsReading.hpp"

#include "core/model/StowlarkError.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/TestSupport.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using test::HistoryBuilder;

const Date now = dateFromUnixSeconds(1'710'504'000);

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
    expected.structureCheckIntervalDays = 7;
    expected.dataCheckIntervalDays = 30;
    expected.drillIntervalDays = 14;
    EXPECT_EQ(inputs, expected);
}

class HealthInputsHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto success = HistoryBuilder::run(repository.id, RunKind::backup,
                                           RunOutcome::succeededWithOmissions, now - 3h, now - 2h);
        success.omittedItemCount = 4;
        success.usedSnapshot = false;
        history.record(success);
        history.record(HistoryBuilder::run(repository.id, RunKind::restore, RunOutcome::succeeded,
                                           now - 90min, now - 80min));
        for (const auto finished : {now - 60min, now - 30min}) {
            history.record(HistoryBuilder::run(repository.id, RunKind::backup, RunOutcome::failed,
                                               finished - 5min, finished));
        }
        history.record(HistoryBuilder::run(RepositoryID::random(), RunKind::backup,
                                           RunOutcome::succeeded, now - 10min, now - 1min));
        history.record(HistoryBuilder::check(repository.id, RunKind::structureCheck, now - 5h));
        history.record(HistoryBuilder::check(repository.id, RunKind::dataCheck, now - 6h, false));
        history.record(HistoryBuilder::drill(repository.id, now - 7h));
    }

    Repository repository = destination(RepositoryBackend::sftp("ana", "nas.local", 22, "/srv"));
    HistoryStore history = HistoryStore::inMemory();
};

TEST_F(HealthInputsHistoryTest, TheNewestSuccessAndTheFailuresSinceDescribeTheLastBackup) {
    const auto inputs = readHealthInputs(repository, history, {});
    EXPECT_EQ(inputs.lastSuccessfulBackup, now - 2h);
    EXPECT_EQ(inputs.consecutiveBackupFailures, 2);
    EXPECT_EQ(inputs.lastBackupOmittedCount, 4);
    EXPECT_EQ(inputs.lastBackupFileCount, 6);
    EXPECT_EQ(inputs.lastBackupUsedSnapshot, false);
    ASSERT_TRUE(inputs.lastStructureCheck);
    EXPECT_EQ(inputs.lastStructureCheck->finishedAt, now - 5h);
    ASSERT_TRUE(inputs.lastDataCheck);
    EXPECT_FALSE(inputs.lastDataCheck->passed);
    ASSERT_TRUE(inputs.lastDrill);
    EXPECT_EQ(inputs.lastDrill->finishedAt, now - 7h);
    EXPECT_FALSE(inputs.isPaused);
    EXPECT_EQ(inputs.destinationSyncService, std::nullopt);
    EXPECT_EQ(inputs.estimatedBackupSize, std::nullopt);
    EXPECT_EQ(inputs.repositoryLockAge, std::nullopt);
}

TEST_F(HealthInputsHistoryTest, SnapshotUseIsUnknownWithoutASnapshotMechanism) {
    DestinationConditions conditions;
    conditions.localSnapshotsAvailable = false;
    const auto inputs = readHealthInputs(repository, history, conditions);
    EXPECT_EQ(inputs.lastBackupUsedSnapshot, std::nullopt);
    EXPECT_EQ(inputs.lastSuccessfulBackup, now - 2h);
}

// The restore that met damage stays on record through the restores after it that did not.
TEST_F(HealthInputsHistoryTest, TheNewestRestoreThatMetDamagedDataIsRead) {
    EXPECT_EQ(readHealthInputs(repository, history, {}).lastDamagedRestore, std::nullopt);
    const auto restore = [&](Date finished, RunOutcome outcome, std::optional<std::string> code) {
        auto run = HistoryBuilder::run(repository.id, RunKind::restore, outcome, finished - 1min,
                                       finished);
        run.errorCode = std::move(code);
        history.record(run);
        return run;
    };
    const auto damaged = restore(now - 50min, RunOutcome::failed, "corrupted_pack");
    restore(now - 40min, RunOutcome::failed, "network_unreachable");
    restore(now - 35min, RunOutcome::failed, std::nullopt);
    restore(now - 20min, RunOutcome::succeeded, std::nullopt);
    EXPECT_EQ(readHealthInputs(repository, history, {}).lastDamagedRestore, damaged);
    // The code the health rules look for is the one restic's damage is stored under.
    EXPECT_EQ(StowlarkError::corruptedPack("repo", {"aa11"}, "").code(), damagedDataErrorCode);
}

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
