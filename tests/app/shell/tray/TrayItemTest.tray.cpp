// The tray item in a real tray host: these tests run on a virtual display with trayer
// (tests/tiers/tray.sh) and write screenshots of the display to the build folder.
#include "app/shell/tray/TrayItem.hpp"

#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <chrono>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

class TrayItemTrayTest : public test::ModelFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
            << "no tray host on " << qgetenv("DISPLAY").toStdString();
    }

    std::unique_ptr<AppModel> model = makeModel();
};

TEST_F(TrayItemTrayTest, TheHostEmbedsTheIconWithItsTooltip) {
    TrayItem tray(*model, clock, Calendar("UTC"));
    EXPECT_TRUE(tray.icon().isVisible());
    EXPECT_TRUE(test::waitFor([&] { return tray.icon().geometry().isValid(); }));
    EXPECT_EQ(tray.icon().toolTip(), "Stowlark — Attention. No destination set up yet.");
    EXPECT_TRUE(test::writeDisplayScreenshot("tray-no-destination"));
}

TEST_F(TrayItemTrayTest, TheMenuOpensBesideTheIconInBothPalettes) {
    const auto original = QApplication::palette();
    const std::pair<const char*, QPalette> palettes[] = {{"light", test::lightPalette()},
                                                         {"dark", test::darkPalette()}};
    for (const auto& [name, palette] : palettes) {
        SCOPED_TRACE(name);
        QApplication::setPalette(palette);
        TrayItem tray(*model, clock, Calendar("UTC"));
        ASSERT_TRUE(test::waitFor([&] { return tray.icon().geometry().isValid(); }));
        tray.menu()->popup(tray.icon().geometry().bottomLeft());
        EXPECT_TRUE(test::waitFor([&] { return tray.menu()->isVisible(); }));
        EXPECT_TRUE(test::writeDisplayScreenshot(std::string("tray-menu-") + name));
        tray.menu()->hide();
    }
    QApplication::setPalette(original);
}

// embeddedIcon is the window Qt embeds in the tray for the icon, or null.
QWidget* embeddedIcon() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QSystemTrayIconSys") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// An XEmbed tray shows nothing of its own for a click on the icon: a left click opens the
// same menu as the other button, and a double click the window, without the menu.
TEST_F(TrayItemTrayTest, ALeftClickOnTheEmbeddedIconOpensTheMenuAndADoubleClickTheWindow) {
    TrayItem tray(*model, clock, Calendar("UTC"));
    ASSERT_TRUE(test::waitFor([&] { return tray.icon().geometry().isValid(); }));
    QWidget* icon = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (icon = embeddedIcon()) != nullptr; }));
    int opened = 0;
    QObject::connect(&tray, &TrayItem::openAppRequested, [&] { ++opened; });
    const struct Case {
        const char* label;
        Qt::MouseButton button;
    } cases[] = {{"left button", Qt::LeftButton}, {"other button", Qt::RightButton}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QPointF at = QRectF(icon->rect()).center();
        const QPointF global = icon->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, c.button, c.button, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, c.button, {}, {});
        QCoreApplication::sendEvent(icon, &press);
        QCoreApplication::sendEvent(icon, &release);
        EXPECT_TRUE(test::waitFor([&] { return tray.menu()->isVisible(); }));
        tray.menu()->hide();
        ASSERT_TRUE(test::waitFor([&] { return !tray.menu()->isVisible(); }));
    }
    EXPECT_EQ(opened, 0);

    // A double click as the window system delivers it: press, release, a second press and the
    // double click. The menu waits for the second press, so it never takes it.
    const QPointF at = QRectF(icon->rect()).center();
    const QPointF global = icon->mapToGlobal(at);
    const Qt::MouseButton left = Qt::LeftButton;
    for (const QEvent::Type type :
         {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
          QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, global, left,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : left, {});
        QCoreApplication::sendEvent(icon, &event);
        EXPECT_FALSE(tray.menu()->isVisible()) << "the menu opened within the double click";
    }
    EXPECT_EQ(opened, 1);
    // Past the double-click interval the click's menu, had it been left waiting, would show.
    QElapsedTimer waited;
    waited.start();
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    test::waitFor([&] { return waited.elapsed() > 3 * interval; });
    EXPECT_FALSE(tray.menu()->isVisible());
    EXPECT_EQ(opened, 1);
}

TEST_F(TrayItemTrayTest, PausingShowsResumeInTheHostedMenu) {
    TrayItem tray(*model, clock, Calendar("UTC"));
    ASSERT_TRUE(test::waitFor([&] { return tray.icon().geometry().isValid(); }));
    model->setPausedUntil(clock->now() + std::chrono::hours(1));
    ASSERT_TRUE(
        test::waitFor([&] { return tray.menu()->actions().at(4)->text() == "Resume backups"; }));
    EXPECT_EQ(tray.icon().contextMenu(), tray.menu());
    tray.menu()->popup(tray.icon().geometry().bottomLeft());
    EXPECT_TRUE(test::waitFor([&] { return tray.menu()->isVisible(); }));
    EXPECT_EQ(tray.menu()->actions().at(4)->text(), "Resume backups");
    EXPECT_TRUE(test::writeDisplayScreenshot("tray-menu-paused"));
    tray.menu()->hide();
}

// offeredEntry is the menu's enabled entry with the title, or null.
QAction* offeredEntry(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title && action->isEnabled()) {
            return action;
        }
    }
    return nullptr;
}

// clickEntry waits until the tray's menu offers the enabled entry with the title, opens the
// menu beside the icon and clicks the entry, as a user does; false when the menu never offers
// it. The tray follows the model one turn of the event loop after it changes, so a test that
// waited for the model waits here for what the user sees.
bool clickEntry(TrayItem& tray, const QString& title) {
    if (!test::waitFor([&] { return offeredEntry(*tray.menu(), title) != nullptr; })) {
        return false;
    }
    // An open menu is never replaced, so the entry found now is the one shown.
    QMenu* menu = tray.menu();
    menu->popup(tray.icon().geometry().bottomLeft());
    if (!test::waitFor([&] { return menu->isVisible(); })) {
        return false;
    }
    QAction* entry = offeredEntry(*menu, title);
    if (entry == nullptr) {
        menu->hide();
        return false;
    }
    const QPointF at = menu->actionGeometry(entry).center();
    const QPointF global = menu->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(menu, &press);
    QCoreApplication::sendEvent(menu, &release);
    return test::waitFor([&] { return !menu->isVisible(); });
}

TEST_F(TrayItemTrayTest, BackUpNowAndStopInTheHostedMenuStartAndEndARealBackup) {
    // A whole backup of the data below on a machine busy with other work.
    constexpr auto runDeadline = std::chrono::minutes(5);
    // Enough data that the backup is still running when Stop is pressed.
    for (int index = 0; index < 400; ++index) {
        test::writeFile(folder / ("source/" + std::to_string(index)),
                        test::pseudoRandomBytes(512 * 1024, static_cast<std::uint32_t>(index)));
    }
    const auto destination = folderDestination("Local", folder / "repo");
    auto documents = sourceSet("Documents", {destination.id}, BackupSchedule::manual());
    documents.paths = {(folder / "source").string()};
    credentials->setSecret("correct horse", SecretKind::repositoryPassword, destination.id);
    ResticDriver(test::resticExecutable, folder / "cache")
        .initializeRepository(RepositoryResolver(credentials).reference(destination));
    configure({destination}, {documents});
    auto settings = options();
    settings.resticExecutable = test::resticExecutable;
    AppModel running(notifier, settings);
    TrayItem tray(running, clock, Calendar("UTC"));
    ASSERT_TRUE(test::waitFor([&] { return tray.icon().geometry().isValid(); }));

    ASSERT_TRUE(clickEntry(tray, "Back up now"));
    EXPECT_TRUE(running.state().runningRepositories.contains(destination.id));
    ASSERT_TRUE(test::waitFor([&] { return running.state().progress.contains(destination.id); }))
        << "restic reported progress";
    ASSERT_TRUE(clickEntry(tray, "Stop backing up"));
    ASSERT_TRUE(test::waitFor([&] { return running.state().activity.empty(); }, runDeadline));

    const auto runs = running.history().recentRuns(5, destination.id);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, RunOutcome::canceled);
    EXPECT_TRUE(running.state().runningRepositories.empty());
    ASSERT_TRUE(clickEntry(tray, "Back up now")) << "the menu offers a backup again";
    ASSERT_TRUE(test::waitFor([&] { return running.state().activity.empty(); }, runDeadline));
    EXPECT_EQ(running.history().recentRuns(5, destination.id).front().outcome,
              RunOutcome::succeeded);
}

} // namespace
} // namespace stowlark
