#include "app/model/AppModel.hpp"

#include "app/screens/status/DashboardContent.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "proof/health/HealthMonitor.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/HungMount.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QElapsedTimer>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// Two destinations backed up from one folder: “Net share” on a mount whose server stopped
// answering, as an sshfs mount whose SFTP server was stopped, and “Home disk”, which answers.
class AppModelHungDestinationTest : public ModelFixture {
protected:
    // After the fixture's folder, so that the mount goes before the folder is removed.
    std::unique_ptr<HungMount> mount;
    Repository home = folderDestination("Home disk", folder / "home");
    Repository share;

    void SetUp() override {
        mount = std::make_unique<HungMount>(folder / "share");
        share = folderDestination("Net share", mount->folder() / "repo");
        writeFile(folder / "source/notes.txt", "what must not be lost\n");
        auto documents = sourceSet("Documents", {home.id, share.id}, BackupSchedule::manual());
        documents.paths = {(folder / "source").string()};
        // The answering destination first: the engine's access probe asks the first one.
        configure({home, share}, {documents});
        ResticDriver(resticExecutable, folder / "cache")
            .initializeRepository(RepositoryResolver(credentials).reference(home));
    }

    /// waitUntil runs the event loop until the condition holds, for two minutes at most.
    static bool waitUntil(const std::function<bool()>& condition) {
        return waitFor(condition, std::chrono::minutes(2));
    }

    static std::int64_t backupsThatPassed(const AppModel& model, const Repository& repository) {
        const auto runs = model.history().recentRuns(100, repository.id);
        return std::ranges::count_if(runs, [](const RunRecord& run) {
            return run.kind == RunKind::backup && run.outcome == RunOutcome::succeeded;
        });
    }

    static DestinationCardContent card(const AppModel& model, const Repository& repository) {
        return destinationCardContent(dashboardCardInputs(model.state(), repository),
                                      model.clock()->now());
    }

    static std::vector<std::string> warnings(const AppModel& model) {
        std::vector<std::string> messages;
        for (const auto& entry : model.history().logEntries(std::nullopt, LogLevel::warning, 100)) {
            messages.push_back(entry.message);
        }
        return messages;
    }
};

// The backup to the folder that does not answer is told as held up, on its card and in the
// Log, first because the folder does not answer once its read has waited past the bound, and
// later because it made no progress for long; the other destination backs up meanwhile. Stop ends
// its record at once although restic cannot be reaped, nothing new starts there until it is, and
// Quit says it leaves it behind.
TEST_F(AppModelHungDestinationTest, ABackupToAFolderThatDoesNotAnswerIsToldAndStopsAtOnce) {
    const auto model = makeModel();
    model->backUpNow(std::nullopt);
    ASSERT_TRUE(model->state().runningRepositories.contains(share.id));
    ASSERT_TRUE(waitUntil([&] { return backupsThatPassed(*model, home) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !model->state().runningRepositories.contains(home.id); }));

    // Until its free-space read has waited its bound, the folder is only slow to answer.
    const std::string doesNotAnswer = "The folder of “Net share” does not answer.";
    ASSERT_TRUE(refreshAndWait(*model));
    EXPECT_EQ(model->state().assessments.at(share.id).heldUpBackup(), nullptr);
    EXPECT_THAT(warnings(*model), Not(Contains(HasSubstr(doesNotAnswer))));
    awake->advance(FreeSpaceReader::notAnsweringBound);
    ASSERT_TRUE(refreshAndWait(*model));
    {
        const auto shown = card(*model, share);
        EXPECT_EQ(shown.state, HealthState::atRisk);
        EXPECT_EQ(shown.lowerPart, DestinationCardContent::LowerPart::activity);
        EXPECT_EQ(shown.activity.sentence.toStdString(), doesNotAnswer);
        EXPECT_THAT(shown.accessibleLabel.toStdString(), HasSubstr(doesNotAnswer));
        EXPECT_EQ(model->state().assessments.at(home.id).heldUpBackup(), nullptr);
        EXPECT_THAT(warnings(*model), Contains(HasSubstr(doesNotAnswer)));
    }

    // Well past the bound, the backup that made no progress is told so too.
    awake->advance(std::chrono::duration<double>(HealthMonitor::stalledBackupThreshold + 60));
    ASSERT_TRUE(refreshAndWait(*model));
    const auto& findings = model->state().assessments.at(share.id).findings;
    EXPECT_THAT(findings, Contains(testing::Field(&HealthFinding::message,
                                                  "The backup to “Net share” has made no "
                                                  "progress for 31 minutes.")));
    EXPECT_THAT(warnings(*model), Contains(HasSubstr("has made no progress for 31 minutes")));

    model->backUpNow(home);
    ASSERT_TRUE(waitUntil([&] { return backupsThatPassed(*model, home) == 2; }));

    // Stop: restic ignores the interrupt and outlasts the kill in the folder's call.
    QElapsedTimer stopping;
    stopping.start();
    model->stopBackup(share.id);
    ASSERT_TRUE(waitUntil([&] { return !model->state().runningRepositories.contains(share.id); }));
    EXPECT_LT(stopping.elapsed() / 1000.0,
              ResticDriver::terminationGracePeriod + ResticProcess::reapWait + 10);
    const auto runs = model->history().recentRuns(1, share.id);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().outcome, RunOutcome::canceled);
    EXPECT_FALSE(model->state().activity.contains(share.id));
    EXPECT_NE(card(*model, share).activity.kind, ActivityRowContent::Kind::running);
    EXPECT_TRUE(model->driver().isLeftRunning(share.resticLocation()));
    EXPECT_THAT(warnings(*model), Contains(HasSubstr("Backup of “Net share” stopped, but its "
                                                     "backup engine, killed, waits")));

    // Nothing new starts there while restic is held; the other destination goes on.
    model->backUpNow(share);
    EXPECT_FALSE(model->state().runningRepositories.contains(share.id));
    ASSERT_TRUE(model->state().lastOutcome.contains(share.id));
    EXPECT_THAT(model->state().lastOutcome.at(share.id).sentence,
                HasSubstr("The backup engine of the last run on “Net share” was stopped but has "
                          "not ended yet"));
    model->backUpNow(home);
    ASSERT_TRUE(waitUntil([&] { return backupsThatPassed(*model, home) == 3; }));

    model->noteLeftRunningAtQuit();
    EXPECT_THAT(warnings(*model), Contains(HasSubstr("Stowlark quit while the backup engine of a "
                                                     "stopped run on “Net share” still waited")));

    // Once the mount lets restic go, it is reaped and the destination may be started again.
    mount->release();
    ASSERT_TRUE(waitUntil([&] { return !model->driver().isLeftRunning(share.resticLocation()); }));
    model->backUpNow(share);
    EXPECT_TRUE(model->state().runningRepositories.contains(share.id));
    model->stopBackup(share.id);
    ASSERT_TRUE(waitUntil([&] { return model->state().runningRepositories.empty(); }));
}

} // namespace
} // namespace stowlark::test
