#include "app/model/AppModel.hpp"

#include "app/screens/destinations/DestinationDetailContent.hpp"
#include "app/screens/status/DashboardContent.hpp"
#include "app/shell/tray/TrayContent.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/GatedKeyring.hpp"
#include "tests/support/HeldRestic.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

/// AppModelStopTest backs up one folder, by hand only, through a restic that holds its
/// interrupt off until the test releases it.
class AppModelStopTest : public ModelFixture {
protected:
    Repository destination = folderDestination("Net share", folder / "repo");
    HeldRestic restic{folder.path()};

    void SetUp() override {
        writeFile(folder / "source/notes.txt", "what must not be lost\n");
        auto documents = sourceSet("Documents", {destination.id}, BackupSchedule::manual());
        documents.paths = {(folder / "source").string()};
        credentials->setSecret("correct horse", SecretKind::repositoryPassword, destination.id);
        ResticDriver(resticExecutable, folder / "cache")
            .initializeRepository(RepositoryResolver(credentials).reference(destination));
        configure({destination}, {documents});
    }

    AppModel::Options heldOptions() const {
        auto held = options();
        held.resticExecutable = restic.executable();
        return held;
    }

    const RepositoryActivity* activity(const AppModel& model) const {
        const auto found = model.state().activity.find(destination.id);
        return found == model.state().activity.end() ? nullptr : &found->second;
    }

    bool idle(const AppModel& model) const {
        return model.state().activity.empty() && model.state().runningRepositories.empty();
    }

    /// expectStopOffered expects Stop offered, or not, wherever a screen offers it, and the
    /// run told as the given sentence on the destination's card and on the Dashboard's.
    void expectStopOffered(const AppModel& model, bool offered, const QString& sentence) const {
        const auto& state = model.state();
        const auto detail = destinationDetailContent(state, destination, clock->now());
        EXPECT_TRUE(detail.showsStop);
        EXPECT_EQ(detail.stopEnabled, offered);
        EXPECT_EQ(detail.activity.sentence, sentence);
        const auto card =
            destinationCardContent(dashboardCardInputs(state, destination), clock->now());
        EXPECT_EQ(card.lowerPart == DestinationCardContent::LowerPart::progress, offered);
        if (!offered) {
            EXPECT_EQ(card.activity.sentence, sentence);
        }
        const auto tray = TrayContent::make(TrayInputs::read(model), clock->now());
        EXPECT_EQ(std::ranges::count_if(tray.menu,
                                        [](const TrayEntry& entry) {
                                            return entry.command == TrayCommand::stopBackup;
                                        }),
                  offered ? 1 : 0);
    }
};

// Stop is told at once, while restic still holds its interrupt off, and is offered nowhere
// again until the run ends; a second Stop, or one after the end, changes nothing, and the next
// backup starts as any backup does.
TEST_F(AppModelStopTest, StopIsToldAtOnceAndNotOfferedAgainUntilTheRunEnds) {
    const auto model = makeModel(heldOptions());
    int changes = 0;
    QObject::connect(model.get(), &AppModel::stateChanged, [&] { ++changes; });
    model->backUpNow(destination);
    ASSERT_TRUE(waitFor([&] { return restic.begun(); }, std::chrono::minutes(2)));
    ASSERT_TRUE(waitFor([&] { return model->state().progress.contains(destination.id); }));
    ASSERT_NE(activity(*model), nullptr);
    EXPECT_EQ(*activity(*model), RepositoryActivity::backingUp());
    expectStopOffered(*model, true, QStringLiteral("Backing up…"));

    changes = 0;
    model->stopBackup(destination.id);
    EXPECT_EQ(changes, 1) << "published once, before the event loop turns";
    ASSERT_NE(activity(*model), nullptr);
    EXPECT_EQ(*activity(*model), RepositoryActivity::stoppingBackup());
    EXPECT_TRUE(TrayInputs::read(*model).isStopping);
    expectStopOffered(*model, false, QStringLiteral("Stopping…"));

    // restic has its interrupt and holds it off: the run goes on, told as stopping.
    ASSERT_TRUE(waitFor([&] { return restic.interrupted(); }));
    ASSERT_NE(activity(*model), nullptr);
    EXPECT_EQ(*activity(*model), RepositoryActivity::stoppingBackup());
    changes = 0;
    model->stopBackup(destination.id);
    EXPECT_EQ(changes, 0) << "a second Stop";
    expectStopOffered(*model, false, QStringLiteral("Stopping…"));

    restic.release();
    ASSERT_TRUE(waitFor([&] { return idle(*model); }, std::chrono::minutes(2)));
    EXPECT_EQ(model->state().backupEndings.at(destination.id).verdict, RunVerdict::stopped);
    const auto run = model->history().lastRun(RunKind::backup, destination.id);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->outcome, RunOutcome::canceled);
    EXPECT_FALSE(TrayInputs::read(*model).isBackingUp);

    changes = 0;
    model->stopBackup(destination.id);
    EXPECT_EQ(changes, 0) << "a Stop after the run ended";
    EXPECT_TRUE(idle(*model));
    model->backUpNow(destination);
    ASSERT_NE(activity(*model), nullptr);
    EXPECT_EQ(*activity(*model), RepositoryActivity::backingUp());
    model->stopBackup(destination.id);
    ASSERT_TRUE(waitFor([&] { return idle(*model); }, std::chrono::minutes(2)));
}

// A backup stopped while it still reads its password, which turns out to be gone, ends as one
// whose password is missing: nothing of the stop is left behind on the destination.
TEST_F(AppModelStopTest, AStopLeavesNothingBehindWhenThePasswordTurnsOutMissing) {
    const auto keyring = std::make_shared<GatedKeyring>(credentials);
    auto gated = heldOptions();
    gated.credentials = keyring;
    const auto model = makeModel(gated);
    ASSERT_TRUE(waitFor([&] { return keyring->waiting() == 0; }));
    keyring->close();
    model->backUpNow(destination);
    ASSERT_TRUE(waitFor([&] { return keyring->waiting() > 0; }));
    model->stopBackup(destination.id);
    ASSERT_NE(activity(*model), nullptr);
    EXPECT_TRUE(activity(*model)->isStoppingBackup());

    credentials->deleteSecret(SecretKind::repositoryPassword, destination.id);
    keyring->open();
    ASSERT_TRUE(waitFor([&] { return idle(*model); }, std::chrono::minutes(2)));
    EXPECT_EQ(model->state().backupEndings.at(destination.id).verdict, RunVerdict::notRun);
    EXPECT_FALSE(TrayInputs::read(*model).isStopping);
    EXPECT_FALSE(restic.begun());
}

} // namespace
} // namespace stowlark::test
