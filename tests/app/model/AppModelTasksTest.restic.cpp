#include "app/model/AppModel.hpp"

#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "platform/snapshots/FileSystemPlace.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/GatedKeyring.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

using testing::SizeIs;

class AppModelTasksTest : public ModelFixture {
protected:
    Repository destination = folderDestination("Local", folder / "repo");
    SourceSet documents = sourceSet("Documents", {destination.id});

    void SetUp() override {
        writeFile(folder / "source/notes.txt", "what must not be lost\n");
        writeFile(folder / "source/deeper/list.txt", pseudoRandomBytes(4096, 7));
        documents.paths = {(folder / "source").string()};
        credentials->setSecret("correct horse", SecretKind::repositoryPassword, destination.id);
        ResticDriver driver(resticExecutable, folder / "cache");
        driver.initializeRepository(RepositoryResolver(credentials).reference(destination));
        configure({destination}, {documents});
    }

    /// waitUntil runs the event loop until the condition holds, for two minutes at most.
    static bool waitUntil(const std::function<bool()>& condition) {
        return waitFor(condition, std::chrono::minutes(2));
    }

    bool waitUntilIdle(const AppModel& model) const {
        return waitUntil([&] { return model.state().activity.empty(); });
    }
};

TEST_F(AppModelTasksTest, TicksRunADueBackupOnceThenTheDueChecksAndTheDrill) {
    const auto model = makeModel();
    model->runScheduledWork();
    model->runScheduledWork();
    EXPECT_TRUE(model->state().runningRepositories.contains(destination.id));
    EXPECT_EQ(model->state().activity.at(destination.id), RepositoryActivity::backingUp());
    ASSERT_TRUE(waitUntilIdle(*model));
    EXPECT_TRUE(model->state().runningRepositories.empty());
    EXPECT_TRUE(model->state().progress.empty());
    EXPECT_EQ(model->state().lastError, std::nullopt);
    EXPECT_THAT(model->history().recentRuns(10, destination.id), SizeIs(1));
    EXPECT_TRUE(model->state().lastBackupByRepository.contains(destination.id));

    // The backup is not due again within the hour, so each tick starts the next due proof.
    const std::vector<RepositoryActivity> expected = {RepositoryActivity::checking(false),
                                                      RepositoryActivity::checking(true),
                                                      RepositoryActivity::testingRestore()};
    for (const auto& activity : expected) {
        SCOPED_TRACE(activity.label());
        model->runScheduledWork();
        ASSERT_TRUE(model->state().activity.contains(destination.id));
        EXPECT_EQ(model->state().activity.at(destination.id), activity);
        EXPECT_FALSE(model->state().lastOutcome.contains(destination.id));
        ASSERT_TRUE(waitUntilIdle(*model));
        ASSERT_TRUE(model->state().lastOutcome.contains(destination.id));
        EXPECT_TRUE(model->state().lastOutcome.at(destination.id).passed())
            << model->state().lastOutcome.at(destination.id).sentence;
    }
    model->runScheduledWork();
    EXPECT_TRUE(model->state().activity.empty());
    EXPECT_THAT(model->history().recentRuns(10, destination.id), SizeIs(1));
}

TEST_F(AppModelTasksTest, BackUpNowLeavesPausedDestinationsAloneUnlessNamed) {
    auto paused = destination;
    paused.isPaused = true;
    configure({paused}, {documents});
    const auto model = makeModel();
    model->backUpNow(std::nullopt);
    EXPECT_TRUE(model->state().runningRepositories.empty());
    EXPECT_EQ(model->state().lastOutcome.at(destination.id).verdict, RunVerdict::notRun);
    model->backUpNow(paused);
    EXPECT_TRUE(model->state().runningRepositories.contains(destination.id));
    // A check or drill cannot start on a destination that is backing up.
    model->startCheck(paused, false);
    model->startDrill(paused);
    EXPECT_EQ(model->state().activity.at(destination.id), RepositoryActivity::backingUp());
    ASSERT_TRUE(waitUntilIdle(*model));
}

// A backup kept for restoring runs nothing on Back up now and says why on its card; Back up
// here makes the folder set back up into it too, and starts that backup.
TEST_F(AppModelTasksTest, ABackupKeptForRestoringStartsOnlyWhenAskedToBackUpHere) {
    const auto kept = folderDestination("Old laptop", folder / "kept");
    credentials->setSecret("correct horse", SecretKind::repositoryPassword, kept.id);
    ResticDriver(resticExecutable, folder / "cache")
        .initializeRepository(RepositoryResolver(credentials).reference(kept));
    // Backed up only when asked, so that no scheduling tick starts the other destination's.
    documents.schedule = BackupSchedule::manual();
    configure({destination, kept}, {documents});
    const auto model = makeModel();
    ASSERT_TRUE(refreshAndWait(*model));
    const auto keptForRestoring = [&] {
        return std::ranges::any_of(model->state().assessments.at(kept.id).findings,
                                   [](const HealthFinding& finding) {
                                       return finding.kind == HealthFinding::Kind::keptForRestoring;
                                   });
    };
    EXPECT_TRUE(keptForRestoring());
    // Checked, what it holds is all there is to judge.
    model->startCheck(kept, false);
    ASSERT_TRUE(waitUntilIdle(*model));
    ASSERT_TRUE(refreshAndWait(*model));
    EXPECT_TRUE(model->state().assessments.at(kept.id).isHealthy());

    model->backUpNow(kept);
    EXPECT_TRUE(model->state().runningRepositories.empty());
    const auto why = "Nothing was backed up: this computer does not back up into “Old laptop”, "
                     "which is kept for restoring. Press Back up here to back up into it too.";
    EXPECT_EQ(model->state().lastOutcome.at(kept.id).sentence, why);
    EXPECT_EQ(logMessages(*model, "sources").back(), why);

    model->backUpHere(kept);
    EXPECT_EQ(model->state().sourceSets.front().destinationIDs,
              (std::vector<RepositoryID>{destination.id, kept.id}));
    EXPECT_TRUE(model->state().runningRepositories.contains(kept.id));
    EXPECT_FALSE(model->state().runningRepositories.contains(destination.id));
    ASSERT_TRUE(waitUntil([&] { return model->state().lastBackupByRepository.contains(kept.id); }));
    ASSERT_TRUE(waitUntilIdle(*model));
    EXPECT_THAT(model->history().recentRuns(10, kept.id), SizeIs(1));
    EXPECT_FALSE(keptForRestoring());
}

// A backup's Log line tells why its own folders were read from the live disk: another folder
// set across two file systems is no reason given for a set whose one folder lies on one.
TEST_F(AppModelTasksTest, ABackupOfOneFolderOnOneFileSystemTellsItsOwnReason) {
    if (FileSystemPlace::of(folder.path())->isBtrfs) {
        GTEST_SKIP() << "the temporary folder lies on btrfs here";
    }
    auto spanning = sourceSet("Everywhere", {}, BackupSchedule::manual());
    spanning.paths = {(folder / "source").string(), "/proc/self"};
    configure({destination}, {documents, spanning});
    const auto model = makeModel();
    model->backUpNow(destination);
    ASSERT_TRUE(waitUntilIdle(*model));
    const auto lines = logMessages(*model, "backup");
    EXPECT_THAT(lines, testing::Contains(testing::HasSubstr(
                           "(this computer's file system has no local snapshots)")));
    EXPECT_THAT(lines, testing::Each(testing::Not(testing::HasSubstr("more than one"))));
}

TEST_F(AppModelTasksTest, AModelGoingAwayStopsItsBackup) {
    auto model = makeModel();
    model->backUpNow(destination);
    ASSERT_TRUE(model->state().runningRepositories.contains(destination.id));
    // Destruction cancels the run and waits for its thread instead of leaving it behind.
    model.reset();
    HistoryStore history(support / "history.sqlite");
    const auto runs = history.recentRuns(10, destination.id);
    ASSERT_THAT(runs, SizeIs(testing::Le(1)));
    if (!runs.empty()) {
        EXPECT_NE(runs[0].outcome, RunOutcome::failed);
    }
}

// Stop pressed while a backup just started still reads the keyring, before the engine knows
// of its run: the backup never starts restic and is recorded as stopped.
TEST_F(AppModelTasksTest, AStopBeforeTheBackupReachesTheEngineWithdrawsIt) {
    const auto keyring = std::make_shared<GatedKeyring>(credentials);
    auto gated = options();
    gated.credentials = keyring;
    const auto model = makeModel(gated);
    ASSERT_TRUE(waitUntil([&] { return keyring->waiting() == 0; }));
    keyring->close();
    model->backUpNow(destination);
    ASSERT_TRUE(model->state().runningRepositories.contains(destination.id));
    ASSERT_TRUE(waitUntil([&] { return keyring->waiting() > 0; }));
    model->stopBackup(destination.id);
    keyring->open();
    ASSERT_TRUE(
        waitUntil([&] { return !model->state().runningRepositories.contains(destination.id); }));
    const auto runs = model->history().recentRuns(10, destination.id);
    ASSERT_THAT(runs, SizeIs(1));
    EXPECT_EQ(runs[0].outcome, RunOutcome::canceled);
    ResticDriver driver(resticExecutable, folder / "cache");
    EXPECT_THAT(driver.listSnapshots(RepositoryResolver(credentials).reference(destination)),
                testing::IsEmpty());
}

} // namespace
} // namespace stowlark::test
