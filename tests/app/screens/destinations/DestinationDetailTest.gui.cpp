#include "app/screens/destinations/DestinationDetail.hpp"

#include "app/screens/destinations/DestinationsScreen.hpp"
#include "app/screens/kit/DestinationActivityRow.hpp"
#include "app/screens/kit/DestinationCard.hpp"
#include "app/screens/status/DashboardView.hpp"
#include "core/history/HistoryStore.hpp"
#include "orchestration/backup/BackupRunReport.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/qt/Drawing.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/PageRendering.hpp"
#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <fstream>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

using RowKind = ActivityRowContent::Kind;

/// GatedRestic stands in for restic where the real one cannot be held on demand: it answers
/// "version", fails a dry run (the engine access probe's) at once, logs every other call and
/// then waits until the gate opens, to fail. It holds off an interrupt meanwhile, as a restic
/// waiting on a destination that does not answer does.
class GatedRestic {
public:
    GatedRestic() {
        writeFile(executable(),
                  "#!/bin/sh\n"
                  "trap '' INT\n"
                  "for a in \"$@\"; do\n"
                  "  if [ \"$a\" = version ]; then\n"
                  "    echo 'restic 0.14.0 compiled with go1.19.8 on linux/amd64'; exit 0\n"
                  "  fi\n"
                  "  [ \"$a\" = --dry-run ] && exit 1\n"
                  "done\n"
                  "echo call >> '" +
                      log().string() +
                      "'\n"
                      "while [ ! -e '" +
                      gate().string() +
                      "' ]; do sleep 0.05; done\n"
                      "exit 1\n");
        std::filesystem::permissions(executable(), std::filesystem::perms::owner_all);
    }

    std::filesystem::path executable() const { return folder_ / "restic"; }
    void open() const { writeFile(gate(), ""); }
    void close() const { std::filesystem::remove(gate()); }

    /// calls is how many times restic was started for anything but its version or a dry run.
    int calls() const {
        std::ifstream in(log());
        int count = 0;
        for (std::string line; std::getline(in, line);) {
            ++count;
        }
        return count;
    }

private:
    std::filesystem::path log() const { return folder_ / "calls.log"; }
    std::filesystem::path gate() const { return folder_ / "gate"; }

    TemporaryFolder folder_;
};

class DestinationDetailTest : public ModelFixture {
protected:
    GatedRestic restic;
    Repository studio = folderDestination("Studio", folder / "studio");
    Repository attic = folderDestination("Attic", folder / "attic");
    Repository garage = folderDestination("Garage", folder / "garage");
    std::unique_ptr<AppModel> model;

    void SetUp() override {
        // Backed up only when asked, so that the first scheduling tick starts nothing.
        auto set =
            sourceSet("Everything", {studio.id, attic.id, garage.id}, BackupSchedule::manual());
        set.paths = {(folder / "source").string()};
        writeFile(folder / "source/notes.txt", "kept\n");
        for (const auto& repository : {studio, attic, garage}) {
            credentials->setSecret("pw", SecretKind::repositoryPassword, repository.id);
        }
        configure({studio, attic, garage}, {set});
        auto gated = options();
        gated.resticExecutable = restic.executable();
        model = std::make_unique<AppModel>(notifier, gated);
        ASSERT_TRUE(waitForFirstRefresh(*model));
    }

    void TearDown() override {
        restic.open();
        settle(*model);
        QApplication::setPalette(lightPalette());
    }

    /// detail is the card of the named destination on the screen.
    static DestinationDetail* detail(const QWidget& screen, const QString& name) {
        for (auto* each : screen.findChildren<DestinationDetail*>()) {
            if (each->content().name == name) {
                return each;
            }
        }
        return nullptr;
    }

    static QPushButton* button(DestinationDetail* card, const char* name) {
        return card->findChild<QPushButton*>(QLatin1String(name));
    }

    bool idle() const { return model->state().activity.empty(); }

    /// addKeptBackup adds a destination that no folder set backs up into, kept for restoring.
    void addKeptBackup(const Repository& kept) {
        credentials->setSecret("pw", SecretKind::repositoryPassword, kept.id);
        model->store().mutate([&](RepositoryConfiguration& configuration) {
            configuration.repositories.push_back(kept);
        });
        ASSERT_TRUE(refreshAndWait(*model));
    }
};

// What the card offers follows what the model says the destination is doing, whoever
// started it.
TEST_F(DestinationDetailTest, TheButtonsAndTheActivityRowFollowEachActivityState) {
    DestinationsScreen screen(*model, {});
    screen.resize(760, 1200);
    screen.show();
    drawn();
    auto* card = detail(screen, "Studio");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(accessibleText(card), QStringLiteral("Destination Studio"));
    EXPECT_EQ(card->findChild<DestinationActivityRow*>()->content().kind, RowKind::nothing);
    EXPECT_EQ(button(card, "destination.stop"), nullptr);
    EXPECT_EQ(button(card, "destination.check")->toolTip(),
              QStringLiteral("Reads the vault and confirms every file it refers to is present"));
    EXPECT_EQ(button(card, "destination.drill")->toolTip(),
              QStringLiteral("Takes real files back out of this vault and compares them with "
                             "your originals"));

    button(card, "destination.check")->click();
    button(detail(screen, "Attic"), "destination.drill")->click();
    model->backUpNow(garage); // as the schedule or the tray would
    drawn();
    struct Case {
        const char* name;
        bool stop;
        RepositoryActivity activity;
        Repository repository;
    };
    const Case cases[] = {
        {"Studio", false, RepositoryActivity::checking(false), studio},
        {"Attic", false, RepositoryActivity::testingRestore(), attic},
        {"Garage", true, RepositoryActivity::backingUp(), garage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        card = detail(screen, QString::fromUtf8(c.name));
        ASSERT_NE(card, nullptr);
        for (const char* action :
             {"destination.backUp", "destination.check", "destination.drill"}) {
            EXPECT_FALSE(button(card, action)->isEnabled()) << action;
        }
        EXPECT_EQ(button(card, "destination.stop") != nullptr, c.stop);
        // A destination something runs on cannot be removed, by the card or the model.
        EXPECT_FALSE(button(card, "destination.remove")->isEnabled());
        EXPECT_THAT(model->removeRepository(c.repository),
                    testing::Optional(testing::StartsWith("Something is running on “" +
                                                          c.repository.name + "”.")));
        const auto row = card->findChild<DestinationActivityRow*>()->content();
        EXPECT_EQ(row.kind, RowKind::running);
        EXPECT_EQ(row.sentence, QString::fromStdString(c.activity.label()));
    }
    auto* stop = button(detail(screen, "Garage"), "destination.stop");
    EXPECT_EQ(accessibleText(stop, QAccessible::Description),
              QStringLiteral("Stops the running backup. The next one continues where this "
                             "stopped."));
    EXPECT_TRUE(writeScreenshots("destinations-busy", [&] {
        auto* page = new DestinationsScreen(*model, {});
        page->resize(760, 1200);
        return page;
    }));

    // Once the work ends, the check and the test show how they went and the card is idle.
    restic.open();
    ASSERT_TRUE(settle(*model));
    drawn();
    for (const char* name : {"Studio", "Attic"}) {
        SCOPED_TRACE(name);
        card = detail(screen, QString::fromUtf8(name));
        EXPECT_EQ(card->findChild<DestinationActivityRow*>()->content().kind, RowKind::outcome);
        EXPECT_TRUE(button(card, "destination.backUp")->isEnabled());
        EXPECT_TRUE(button(card, "destination.remove")->isEnabled());
    }
    EXPECT_EQ(button(detail(screen, "Garage"), "destination.stop"), nullptr);
    EXPECT_THAT(model->state().repositories, testing::SizeIs(3));
}

// Stop tells "Stopping…" at once, on the card it was pressed on and on the Dashboard's, while
// restic still holds its interrupt off; neither offers Stop again until the run ends, and the
// row telling the stop keeps the keyboard's place, then hands it to Back up now.
TEST_F(DestinationDetailTest, StopShowsStoppingAtOnceHereAndOnTheDashboard) {
    DashboardView dashboard(*model, {[] { return Tab::dashboard; }, [](Tab) {}});
    dashboard.resize(940, 900);
    dashboard.show();
    DestinationsScreen screen(*model, {});
    screen.resize(760, 1200);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    const auto dashboardShowsLatest = [&] {
        QSignalSpy shown(&dashboard, &DashboardView::readingShown);
        return dashboard.showsLatest() || shown.wait(60'000);
    };
    const auto dashboardCard = [&]() -> DestinationCard* {
        for (auto* each : dashboard.grid()->cards()) {
            if (each->content().name == QStringLiteral("Garage")) {
                return each;
            }
        }
        return nullptr;
    };
    const auto stopsOffered = [](QWidget& page) {
        int offered = 0;
        for (const auto* each : page.findChildren<QPushButton*>()) {
            offered += each->isVisible() && each->isEnabled() && each->text() == "Stop" ? 1 : 0;
        }
        return offered;
    };
    model->backUpNow(garage);
    ASSERT_TRUE(waitFor([&] { return restic.calls() == 1; }));
    drawn();
    ASSERT_TRUE(dashboardShowsLatest());
    ASSERT_NE(dashboardCard(), nullptr);
    EXPECT_EQ(dashboardCard()->content().activity.sentence, QStringLiteral("Backing up…"));
    EXPECT_EQ(stopsOffered(screen), 1);

    auto* stop = button(detail(screen, "Garage"), "destination.stop");
    stop->setFocus(Qt::TabFocusReason);
    QTest::keyClick(stop, Qt::Key_Space);
    drawn();
    ASSERT_TRUE(dashboardShowsLatest());
    ASSERT_TRUE(model->state().activity.contains(garage.id)) << "the run ended already";
    const QString stopping = QStringLiteral("Stopping…");
    auto* row = detail(screen, "Garage")->findChild<DestinationActivityRow*>();
    EXPECT_EQ(row->content().sentence, stopping);
    EXPECT_EQ(accessibleText(row), stopping);
    EXPECT_FALSE(button(detail(screen, "Garage"), "destination.stop")->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), row);
    EXPECT_EQ(dashboardCard()->content().lowerPart, DestinationCardContent::LowerPart::activity);
    EXPECT_EQ(dashboardCard()->content().activity.sentence, stopping);
    EXPECT_TRUE(shownTexts(*dashboardCard()).contains(stopping));
    EXPECT_TRUE(accessibleText(dashboardCard()).endsWith(stopping));
    EXPECT_EQ(stopsOffered(screen), 0);
    EXPECT_EQ(stopsOffered(dashboard), 0);
    for (const double scale : {1.0, 1.5}) {
        for (const auto& [name, shown] :
             {std::pair<const char*, QWidget*>{"detail", detail(screen, "Garage")->parentWidget()},
              std::pair<const char*, QWidget*>{"dashboard", dashboardCard()}}) {
            QImage image((QSizeF(shown->size()) * scale).toSize(),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(shown->palette().window().color());
            shown->render(&image);
            EXPECT_TRUE(
                image.save(screenshotFolder().filePath(QStringLiteral("stopping-%1-card-%2.png")
                                                           .arg(QLatin1String(name))
                                                           .arg(scale * 100))));
        }
    }

    restic.open();
    ASSERT_TRUE(settle(*model));
    drawn();
    EXPECT_EQ(button(detail(screen, "Garage"), "destination.stop"), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), button(detail(screen, "Garage"), "destination.backUp"));
    EXPECT_EQ(model->history().lastRun(RunKind::backup, garage.id)->outcome, RunOutcome::canceled);
}

// "Stop" also withdraws a backup that still waits for its turn: here both slots of the run
// queue are held by checks of the other destinations.
TEST_F(DestinationDetailTest, StopWithdrawsABackupStillWaitingForItsTurn) {
    DestinationsScreen screen(*model, {});
    screen.resize(760, 1200);
    screen.show();
    drawn();
    model->startCheck(attic, false);
    model->startCheck(garage, false);
    ASSERT_TRUE(waitFor([&] { return restic.calls() == 2; }));

    button(detail(screen, "Studio"), "destination.backUp")->click();
    drawn();
    ASSERT_TRUE(model->state().runningRepositories.contains(studio.id));
    auto* stop = button(detail(screen, "Studio"), "destination.stop");
    ASSERT_NE(stop, nullptr);
    stop->click();
    ASSERT_TRUE(waitFor([&] { return !model->state().runningRepositories.contains(studio.id); }));
    drawn();
    EXPECT_EQ(button(detail(screen, "Studio"), "destination.stop"), nullptr);
    EXPECT_TRUE(button(detail(screen, "Studio"), "destination.backUp")->isEnabled());
    // The withdrawn backup never started restic and is recorded as stopped.
    EXPECT_EQ(restic.calls(), 2);
    const auto runs = model->history().recentRuns(10, studio.id);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, RunOutcome::canceled);
    // The checks holding the turns go on.
    EXPECT_TRUE(model->state().activity.contains(attic.id));
}

// A disk unplugged with its empty mount folder kept: read, restic would say there is no
// backup there, and advise removing a healthy destination.
TEST_F(DestinationDetailTest, TheButtonsOfAnUnpluggedDiskStartNothingAndTheCardSaysToConnect) {
    const auto travel = folderDestination("Travel disk", media / "TRAVEL" / "repo");
    std::filesystem::create_directories(media / "TRAVEL" / "repo");
    unmounted->insert(media / "TRAVEL");
    credentials->setSecret("pw", SecretKind::repositoryPassword, travel.id);
    model->store().mutate([&](RepositoryConfiguration& configuration) {
        configuration.repositories.push_back(travel);
        configuration.sourceSets.front().destinationIDs.push_back(travel.id);
    });
    model->refresh();
    DestinationsScreen screen(*model, {});
    screen.resize(760, 1400);
    screen.show();
    drawn();
    const auto sentence =
        QStringLiteral("“Travel disk” is not connected. Connect the disk and try again.");
    for (const char* name : {"destination.backUp", "destination.check", "destination.drill"}) {
        SCOPED_TRACE(name);
        button(detail(screen, "Travel disk"), name)->click();
        drawn();
        EXPECT_TRUE(idle());
        EXPECT_TRUE(model->state().runningRepositories.empty());
        const auto& row =
            detail(screen, "Travel disk")->findChild<DestinationActivityRow*>()->content();
        EXPECT_EQ(row.kind, RowKind::outcome);
        EXPECT_EQ(row.sentence, sentence);
        EXPECT_TRUE(button(detail(screen, "Travel disk"), name)->isEnabled());
    }
    EXPECT_EQ(restic.calls(), 0);
    EXPECT_THAT(notifier->storage(), testing::IsEmpty());
    EXPECT_TRUE(detail(screen, "Travel disk")
                    ->grab()
                    .save(screenshotFolder().filePath(QStringLiteral("unplugged-disk-card.png"))));
}

// A backup kept for restoring offers Back up here on its card alone, and its Back up now says
// on the card why nothing runs; the card of a backup that skipped files names them.
TEST_F(DestinationDetailTest, AKeptBackupSaysWhyNothingRunsAndACardNamesTheSkippedFiles) {
    const auto kept = folderDestination("Old laptop", folder / "kept");
    ASSERT_NO_FATAL_FAILURE(addKeptBackup(kept));
    DestinationsScreen screen(*model, {});
    screen.resize(760, 1800);
    screen.show();
    drawn();
    EXPECT_EQ(button(detail(screen, "Studio"), "destination.backUpHere"), nullptr);
    auto* here = button(detail(screen, "Old laptop"), "destination.backUpHere");
    ASSERT_NE(here, nullptr);
    EXPECT_EQ(here->text(), QStringLiteral("Back up here"));

    button(detail(screen, "Old laptop"), "destination.backUp")->click();
    drawn();
    EXPECT_TRUE(model->state().runningRepositories.empty());
    const auto& row = detail(screen, "Old laptop")->findChild<DestinationActivityRow*>()->content();
    EXPECT_EQ(row.kind, RowKind::outcome);
    EXPECT_EQ(row.sentence,
              QStringLiteral("Nothing was backed up: this computer does not back up into “Old "
                             "laptop”, which is kept for restoring. Press Back up here to back up "
                             "into it too."));
    EXPECT_EQ(restic.calls(), 0);

    BackupRunReport report;
    report.outcome = RunOutcome::succeededWithOmissions;
    report.omittedItems = {"/home/ann/locked.db", "/home/ann/.ssh/id_ed25519", "/home/ann/a",
                           "/home/ann/b"};
    report.moreOmittedItems = 2;
    model->finishBackup(studio, report);
    ASSERT_TRUE(waitForRefresh(*model));
    drawn();
    auto* skipped =
        detail(screen, "Studio")->findChild<QLabel*>(QStringLiteral("destinationSkippedFiles"));
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(skipped->text(),
              QStringLiteral("Not in the last backup, since they could not be read: "
                             "“/home/ann/locked.db”, “/home/ann/.ssh/id_ed25519”, “/home/ann/a” "
                             "and 3 more."));
    EXPECT_EQ(
        detail(screen, "Attic")->findChild<QLabel*>(QStringLiteral("destinationSkippedFiles")),
        nullptr);
    EXPECT_TRUE(
        detail(screen, "Old laptop")
            ->grab()
            .save(screenshotFolder().filePath(QStringLiteral("kept-for-restoring-card.png"))));
}

// A backup started from the keyboard ends with the focus on what runs a backup, never on the
// control after it, "Remove…": from Back up here, which goes as its press lists the destination,
// and from Stop, which goes as the run ends. At no step does the focus touch a control that
// deletes.
TEST_F(DestinationDetailTest, AfterARunTheFocusIsNeverOnAControlThatDeletes) {
    const auto kept = folderDestination("Old laptop", folder / "kept");
    ASSERT_NO_FATAL_FAILURE(addKeptBackup(kept));
    // Made before the screen, so that it outlives the focus changes of the screen's closing.
    std::vector<std::string> focused;
    DestinationsScreen screen(*model, {});
    screen.resize(760, 1800);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    drawn();
    QObject::connect(qApp, &QApplication::focusChanged, &screen, [&](QWidget*, QWidget* now) {
        focused.push_back(now ? now->objectName().toStdString() : std::string("nothing"));
    });
    for (const char* pressed : {"destination.backUpHere", "destination.stop"}) {
        SCOPED_TRACE(pressed);
        focused.clear();
        if (std::string(pressed) == "destination.stop") {
            button(detail(screen, "Old laptop"), "destination.backUp")->click();
            drawn();
        }
        auto* control = button(detail(screen, "Old laptop"), pressed);
        ASSERT_NE(control, nullptr);
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Space);
        drawn();
        restic.open();
        ASSERT_TRUE(settle(*model));
        drawn();
        EXPECT_EQ(QApplication::focusWidget(),
                  button(detail(screen, "Old laptop"), "destination.backUp"))
            << testing::PrintToString(focused);
        EXPECT_THAT(focused, testing::Not(testing::Contains("destination.remove")));
        restic.close();
    }
}

// With several cards the keyboard stays on its control in its own card whatever redraws the
// screen: another destination's run, its own run (the row telling it holds the focus until
// the run ends), and a run while the Remove alert is open, which Escape closes.
TEST_F(DestinationDetailTest, TheFocusStaysOnItsControlInItsOwnCard) {
    DestinationsScreen screen(*model, {});
    screen.resize(760, 1200);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    drawn();
    const auto focusedIn = [&](const char* card, const char* name) {
        return QApplication::focusWidget() != nullptr &&
               QApplication::focusWidget() == button(detail(screen, card), name);
    };
    const auto focusName = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? std::string(focus->metaObject()->className()) + " " +
                           accessibleText(focus).toStdString()
                     : std::string("nothing");
    };

    button(detail(screen, "Attic"), "destination.remove")->setFocus(Qt::TabFocusReason);
    model->startCheck(garage, false); // no key pressed: the screen redraws
    drawn();
    ASSERT_TRUE(model->state().activity.contains(garage.id));
    EXPECT_TRUE(focusedIn("Attic", "destination.remove")) << focusName();

    // Space on the card's own check: its buttons are disabled while it runs, and the row that
    // tells the run keeps the focus, in the card, until it ends.
    button(detail(screen, "Attic"), "destination.check")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    drawn();
    ASSERT_TRUE(model->state().activity.contains(attic.id));
    EXPECT_EQ(QApplication::focusWidget(),
              detail(screen, "Attic")->findChild<DestinationActivityRow*>())
        << focusName();
    restic.open();
    ASSERT_TRUE(settle(*model));
    drawn();
    EXPECT_TRUE(focusedIn("Attic", "destination.check")) << focusName();

    // The Remove alert over the window while the screen redraws: Escape brings the keyboard
    // back to the button that opened it.
    button(detail(screen, "Attic"), "destination.remove")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QMessageBox* alert = screen.removalAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
    model->startCheck(studio, false);
    ASSERT_TRUE(settle(*model));
    drawn();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drawn();
    EXPECT_EQ(screen.removalAlert(), nullptr);
    // The window gives the focus back to its focus widget as the window manager activates it.
    EXPECT_EQ(screen.focusWidget(), button(detail(screen, "Attic"), "destination.remove"));
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    EXPECT_TRUE(focusedIn("Attic", "destination.remove")) << focusName();
    EXPECT_THAT(model->state().repositories, testing::SizeIs(3));
}

// A screen reader reads a card whole each time the focus enters it anew, so a redraw keeps
// every card the same object and draws only its insides again (the focused button is a new
// one): another destination's run, the card's own run, another destination removed. Only a
// removed card's focus moves, to the nearest control of another card.
TEST_F(DestinationDetailTest, ARedrawKeepsEachCardTheSameObject) {
    DestinationsScreen screen(*model, {});
    screen.resize(760, 1200);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    drawn();
    const QPointer<DestinationDetail> studioCard = detail(screen, "Studio");
    const QPointer<DestinationDetail> atticCard = detail(screen, "Attic");
    const QPointer<DestinationDetail> garageCard = detail(screen, "Garage");
    ASSERT_TRUE(studioCard && atticCard && garageCard);
    const auto cardOfFocus = [] {
        for (QWidget* above = QApplication::focusWidget(); above; above = above->parentWidget()) {
            if (auto* card = qobject_cast<DestinationDetail*>(above)) {
                return card;
            }
        }
        return static_cast<DestinationDetail*>(nullptr);
    };
    const auto expectCardsKept = [&](const std::vector<QPointer<DestinationDetail>>& kept) {
        for (const auto& card : kept) {
            ASSERT_FALSE(card.isNull());
            EXPECT_EQ(detail(screen, card->content().name), card.data());
        }
        EXPECT_EQ(screen.findChildren<DestinationDetail*>().size(), kept.size());
    };

    QPointer<QPushButton> check = button(atticCard, "destination.check");
    check->setFocus(Qt::TabFocusReason);
    model->startCheck(garage, false);
    drawn();
    ASSERT_TRUE(model->state().activity.contains(garage.id));
    EXPECT_TRUE(check.isNull()) << "the card's insides were not drawn again";
    expectCardsKept({studioCard, atticCard, garageCard});
    EXPECT_EQ(cardOfFocus(), atticCard.data());
    EXPECT_EQ(QApplication::focusWidget(), button(atticCard, "destination.check"));
    EXPECT_EQ(accessibleText(atticCard), QStringLiteral("Destination Attic"));

    // Its own run: the row telling it holds the focus in the same card until the run ends.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    drawn();
    ASSERT_TRUE(model->state().activity.contains(attic.id));
    expectCardsKept({studioCard, atticCard, garageCard});
    EXPECT_EQ(QApplication::focusWidget(), atticCard->findChild<DestinationActivityRow*>());
    restic.open();
    ASSERT_TRUE(settle(*model));
    drawn();
    expectCardsKept({studioCard, atticCard, garageCard});
    EXPECT_EQ(QApplication::focusWidget(), button(atticCard, "destination.check"));

    // Another destination removed: its card goes, the others stay. The window's focus stays
    // where it was while the alert over it asks.
    const auto removeThroughAlert = [&](DestinationDetail* card) {
        button(card, "destination.remove")->click();
        ASSERT_NE(screen.removalAlert(), nullptr);
        screen.removalAlert()->findChild<QPushButton*>(QStringLiteral("removal.confirm"))->click();
        drawn();
        screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    };
    removeThroughAlert(garageCard);
    expectCardsKept({studioCard, atticCard});
    EXPECT_TRUE(garageCard.isNull());
    EXPECT_EQ(QApplication::focusWidget(), button(atticCard, "destination.check"));

    // The focused card's own destination removed: the focus goes to a control of a card that
    // is left, not to the window's first stop.
    button(atticCard, "destination.remove")->setFocus(Qt::TabFocusReason);
    removeThroughAlert(atticCard);
    EXPECT_THAT(screen.findChildren<DestinationDetail*>(), testing::SizeIs(1));
    EXPECT_TRUE(atticCard.isNull());
    ASSERT_NE(cardOfFocus(), nullptr);
    EXPECT_EQ(cardOfFocus()->content().name, QStringLiteral("Studio"));
}

} // namespace
} // namespace stowlark::test
