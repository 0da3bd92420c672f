/*
 * Drives the destinations screen against a real restic repository that the fixture creates with a
 * known password before the model reads its configuration. The first test presses the card's
 * backup, check and restore test in turn and waits after each for the model to settle. The second
 * builds a real left lock, with a check killed while it holds the lock, and a history that blames
 * that lock for a failed backup. It then follows removal from the card through the confirming
 * alert to restic deleting the lock. waitUntil pumps the Qt event loop for waits that settle does
 * not cover.
 */
#include "app/screens/destinations/DestinationDetail.hpp"

#include "app/screens/destinations/DestinationsScreen.hpp"
#include "app/screens/kit/DestinationActivityRow.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Hostname.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/SlowCheck.hpp"
#include "tests/support/qt/Drawing.hpp"
#include "tests/support/qt/PageRendering.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

class DestinationDetailResticTest : public ModelFixture {
protected:
    Repository destination = folderDestination("Local", folder / "repo");

    // The repository is initialized before configure, so the model's first refresh finds an
    // existing repository that the stored password opens.
    void SetUp() override {
        writeFile(folder / "source/notes.txt", "what must not be lost\n");
        // A second file one folder down, so the backed-up tree is not flat.
        writeFile(folder / "source/deeper/list.txt", pseudoRandomBytes(4096, 7));
        // Backed up only when asked, so that the first scheduling tick starts nothing.
        auto set = sourceSet("Documents", {destination.id}, BackupSchedule::manual());
        set.paths = {(folder / "source").string()};
        credentials->setSecret("correct horse", SecretKind::repositoryPassword, destination.id);
        ResticDriver driver(resticExecutable, folder / "cache");
        driver.initializeRepository(RepositoryResolver(credentials).reference(destination));
        configure({destination}, {set});
    }

    // The first match anywhere under the screen. In this fixture there is one destination, so each
    // name is unique; the lock test, with two cards, uses findChildren instead.
    static QPushButton* button(const QWidget& screen, const char* name) {
        return screen.findChild<QPushButton*>(QLatin1String(name));
    }
};

// The card's three actions run the real work on the real repository, and each ends with the
// card idle again; the check and the test show how they went.
TEST_F(DestinationDetailResticTest, BackUpCheckAndTestRunFromTheCard) {
    const auto model = makeModel();
    DestinationsScreen screen(*model, {});
    screen.resize(760, 900);
    screen.show();
    drawn();

    // Stop shows while the run is active. After settle it is gone, and history holds this run
    // alone, as succeeded.
    button(screen, "destination.backUp")->click();
    drawn();
    EXPECT_NE(button(screen, "destination.stop"), nullptr);
    ASSERT_TRUE(settle(*model));
    drawn();
    EXPECT_EQ(button(screen, "destination.stop"), nullptr);
    const auto runs = model->history().recentRuns(10, destination.id);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, RunOutcome::succeeded);

    // Check and restore test share one loop. While either runs, Back up now is disabled; once
    // settled, the row shows an outcome. On a failed outcome the model's sentence is printed to
    // explain it.
    for (const char* action : {"destination.check", "destination.drill"}) {
        SCOPED_TRACE(action);
        button(screen, action)->click();
        drawn();
        EXPECT_FALSE(button(screen, "destination.backUp")->isEnabled());
        ASSERT_TRUE(settle(*model));
        drawn();
        EXPECT_TRUE(button(screen, "destination.backUp")->isEnabled());
        const auto row = screen.findChild<DestinationActivityRow*>()->content();
        EXPECT_EQ(row.kind, ActivityRowContent::Kind::outcome);
        ASSERT_TRUE(model->state().lastOutcome.contains(destination.id));
        EXPECT_TRUE(model->state().lastOutcome.at(destination.id).passed())
            << model->state().lastOutcome.at(destination.id).sentence;
    }
}

// waitUntil runs the event loop until the condition holds, for two minutes at most.
bool waitUntil(const std::function<bool()>& condition) {
    // Events are processed in slices of at most 10 ms, up to 120 000 ms in all. The condition is
    // evaluated once more at the end, so one that held on the last slice still counts.
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 120'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return condition();
}

// A check that was killed left its lock on one of two destinations, and that lock refused the
// destination's last backup. Its card alone offers "Remove the lock…", which asks naming the
// lock's computer and age and, once confirmed, removes it with restic and says so.
TEST_F(DestinationDetailResticTest, ALeftLockIsOfferedForRemovalOnItsCardAlone) {
    const auto other = folderDestination("Other", folder / "other");
    credentials->setSecret("correct horse", SecretKind::repositoryPassword, other.id);
    ResticDriver driver(resticExecutable, folder / "cache");
    driver.initializeRepository(RepositoryResolver(credentials).reference(other));
    // No source sets, so nothing is scheduled against either destination.
    configure({destination, other}, {});
    // Data enough for the check to hold its lock until it is killed.
    writeFile(folder / "big/random.bin", pseudoRandomBytes(4 * 1024 * 1024, 11));
    // The backup goes through the driver directly, so the model's history gains no run from it;
    // the refused runs below are recorded by hand.
    driver.backup(RepositoryResolver(credentials).reference(destination),
                  {(folder / "big").string()}, {}, {}, std::nullopt, false, false);
    {
        SlowCheck check(driver, RepositoryResolver(credentials).reference(destination),
                        folder / "repo");
        ASSERT_TRUE(check.locked());
        check.kill();
    }
    // Exactly one lock is left, the killed check's.
    ASSERT_EQ(lockFiles(folder / "repo").size(), 1u);
    const auto model = makeModel();
    const auto now = model->clock()->now();
    // Both destinations get a failed backup at the model clock's time. Only this one's error is
    // repositoryLocked with the process ended; the other's is a network error. So staleLocks
    // should name the first destination alone.
    for (const auto& repository : {destination, other}) {
        auto refused =
            HistoryBuilder::run(repository.id, RunKind::backup, RunOutcome::failed, now, now);
        LockInfo leftHere;
        leftHere.processEnded = true;
        const auto error = repository.id == destination.id
                               ? StowlarkError::repositoryLocked(leftHere)
                               : StowlarkError::networkUnreachable({}, {});
        // The code and message are stored as text, as a real failed run records them.
        refused.errorCode = std::string(error.code());
        refused.errorDetail = error.plainEnglishMessage();
        model->history().record(refused);
    }
    model->refresh();
    // staleLocks may fill only after the refresh has run, hence the event-pumping wait.
    ASSERT_TRUE(waitUntil([&] { return model->state().staleLocks.contains(destination.id); }));
    EXPECT_FALSE(model->state().staleLocks.contains(other.id));

    DestinationsScreen screen(*model, {});
    screen.resize(760, 900);
    screen.show();
    drawn();
    const auto removeButtons =
        screen.findChildren<QPushButton*>(QStringLiteral("destination.removeLock"));
    ASSERT_EQ(removeButtons.size(), 1u);
    EXPECT_EQ(removeButtons[0]->text(), QStringLiteral("Remove the lock…"));
    // The card is found by an object name equal to the destination id's description, and the
    // removal button must sit inside it.
    auto* card = screen.findChild<QWidget*>(QString::fromStdString(destination.id.description()));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isAncestorOf(removeButtons[0]));

    removeButtons[0]->click();
    auto* alert = screen.lockAlert();
    ASSERT_NE(alert, nullptr);
    // The age is the model's clock's; the computer is the one restic names.
    EXPECT_THAT(alert->text().toStdString(),
                testing::AllOf(
                    testing::StartsWith("Remove the lock that “" + Hostname::current() + "” left "),
                    testing::EndsWith(" ago?")));
    auto* confirm = alert->findChild<QPushButton*>(QStringLiteral("lockRemoval.confirm"));
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    // drawn runs inside the condition, so that a result widget created by a later redraw can be
    // found.
    ASSERT_TRUE(waitUntil([&] {
        drawn();
        return screen.findChild<QWidget*>(QStringLiteral("lockRemovalResult")) != nullptr;
    }));
    auto* result = screen.findChild<QWidget*>(QStringLiteral("lockRemovalResult"));
    EXPECT_EQ(accessibleText(result, QAccessible::Description).toStdString(),
              "Removed the lock that “" + Hostname::current() +
                  "” left on “Local”. Backups and checks of it can run again.");
    // The repository's lock folder is empty again, and no card offers removal any more.
    EXPECT_TRUE(lockFiles(folder / "repo").empty());
    EXPECT_EQ(screen.findChild<QPushButton*>(QStringLiteral("destination.removeLock")), nullptr);
}

} // namespace
} // namespace stowlark::test
