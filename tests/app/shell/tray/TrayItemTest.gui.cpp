#include "app/shell/tray/TrayItem.hpp"

#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/shell/tray/TrayIcon.hpp"

#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/TestPalettes.hpp"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

/// Item is one action of a menu as the tests compare it.
struct Item {
    QString text;
    bool enabled;
    QString shortcut;
    bool operator==(const Item&) const = default;
};

std::vector<Item> items(const QMenu& menu) {
    std::vector<Item> result;
    for (const auto* action : menu.actions()) {
        result.push_back({action->isSeparator() ? QStringLiteral("—") : action->text(),
                          action->isEnabled(),
                          action->shortcut().toString(QKeySequence::PortableText)});
    }
    return result;
}

QAction* find(const QMenu& menu, const QString& text) {
    for (auto* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
        if (action->menu() != nullptr) {
            if (auto* found = find(*action->menu(), text)) {
                return found;
            }
        }
    }
    return nullptr;
}

class TrayItemTest : public test::ModelFixture {
protected:
    std::unique_ptr<AppModel> model = makeModel();
    TrayItem tray{*model, clock, Calendar("UTC")};

    /// choose triggers the menu's action of that text, then lets the tray rebuild.
    void choose(const QString& text) {
        auto* action = find(*tray.menu(), text);
        ASSERT_NE(action, nullptr) << text.toStdString();
        action->trigger();
        processEvents();
    }
};

TEST_F(TrayItemTest, ShowsTheHealthAndTheEverydayCommands) {
    EXPECT_FALSE(tray.icon().icon().isNull());
    EXPECT_EQ(tray.icon().toolTip(), "Stowlark — Attention. No destination set up yet.");
    ASSERT_NE(tray.menu(), nullptr);
    EXPECT_EQ(tray.icon().contextMenu(), tray.menu());
    const QString separator = QStringLiteral("—");
    const std::vector<Item> expected{
        {"No destination set up yet.", false, ""},
        {"No backup yet", false, ""},
        {separator, true, ""},
        {"Back up now", true, ""},
        {"Pause backups", true, ""},
        {separator, true, ""},
        {"Open Stowlark", true, ""},
        {separator, true, ""},
        {"Quit Stowlark", true, ""},
    };
    EXPECT_EQ(items(*tray.menu()), expected);
    const auto* pause = find(*tray.menu(), "Pause backups");
    ASSERT_NE(pause, nullptr);
    ASSERT_NE(pause->menu(), nullptr);
    EXPECT_EQ(items(*pause->menu()),
              (std::vector<Item>{{"For one hour", true, ""}, {"Until tomorrow", true, ""}}));
}

TEST_F(TrayItemTest, PauseAndResumeRebuildTheMenu) {
    choose("For one hour");
    EXPECT_EQ(model->state().pausedUntil, clock->now() + std::chrono::hours(1));
    EXPECT_EQ(tray.icon().toolTip(), "Stowlark — Attention. No destination set up yet.");
    EXPECT_EQ(find(*tray.menu(), "Pause backups"), nullptr);

    choose("Resume backups");
    EXPECT_FALSE(model->state().pausedUntil);
    EXPECT_NE(find(*tray.menu(), "Pause backups"), nullptr);

    choose("Until tomorrow");
    EXPECT_EQ(model->state().pausedUntil, clock->now() + std::chrono::hours(24));
    EXPECT_NE(find(*tray.menu(), "Resume backups"), nullptr);
}

TEST_F(TrayItemTest, AnOpenMenuIsReplacedOnlyOnceItCloses) {
    QMenu* open = tray.menu();
    open->popup(QPoint(0, 0));
    processEvents();
    ASSERT_TRUE(open->isVisible());

    model->setPausedUntil(clock->now() + std::chrono::hours(1));
    processEvents();
    EXPECT_EQ(tray.menu(), open);
    EXPECT_NE(find(*open, "Pause backups"), nullptr);

    open->hide();
    processEvents();
    processEvents();
    EXPECT_NE(tray.menu(), open);
    EXPECT_NE(find(*tray.menu(), "Resume backups"), nullptr);
}

// The status lines are disabled entries, which a menu's keys pass over: the menu tells them
// as it opens, every time.
TEST_F(TrayItemTest, TheMenuTellsItsStatusLinesAsItOpens) {
    QMenu* open = tray.menu();
    auto* announcer = open->findChild<LiveAnnouncer*>();
    ASSERT_NE(announcer, nullptr);
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        const auto notes = announcer->findChildren<QWidget*>().size();
        open->popup(QPoint(0, 0));
        processEvents();
        ASSERT_TRUE(open->isVisible());
        EXPECT_EQ(announcer->lastSentence(),
                  QStringLiteral("No destination set up yet. No backup yet."));
        EXPECT_EQ(announcer->findChildren<QWidget*>().size(), notes + 1);
        open->hide();
        processEvents();
    }
}

TEST_F(TrayItemTest, OpenAsksTheApplicationForItsWindow) {
    int asked = 0;
    QObject::connect(&tray, &TrayItem::openAppRequested, [&] { ++asked; });
    choose("Open Stowlark");
    EXPECT_EQ(asked, 1);
}

// A tray that draws the icon itself (here none, which tells no place either) opens the
// application on a click or double click; the other button and the middle one do not.
TEST_F(TrayItemTest, AClickOnTheIconOpensTheApplication) {
    const struct Case {
        const char* label;
        QSystemTrayIcon::ActivationReason reason;
        int asked;
    } cases[] = {
        {"click", QSystemTrayIcon::Trigger, 1},
        {"double click", QSystemTrayIcon::DoubleClick, 1},
        {"menu button", QSystemTrayIcon::Context, 0},
        {"middle button", QSystemTrayIcon::MiddleClick, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int asked = 0;
        const auto connection =
            QObject::connect(&tray, &TrayItem::openAppRequested, [&] { ++asked; });
        emit tray.icon().activated(c.reason);
        QObject::disconnect(connection);
        EXPECT_EQ(asked, c.asked);
    }
}

// Each state is told apart by its emblem's colour, on a light panel and on a dark one; a
// failure never looks like the neutral panel.
TEST(TrayIconTest, EachHealthShowsItsOwnTintedEmblem) {
    for (const QColor text : {QColor(Qt::black), QColor(0xee, 0xee, 0xee)}) {
        SCOPED_TRACE(text.name().toStdString());
        std::vector<QColor> emblems;
        for (const auto state : {HealthState::healthy, HealthState::attention, HealthState::atRisk,
                                 HealthState::failed}) {
            const QImage image = trayIcon(state, text).pixmap(32).toImage();
            ASSERT_FALSE(image.isNull());
            // The emblem's centre lies a quarter of the icon in from its lower right corner.
            const QColor centre = image.pixelColor(24, 24);
            EXPECT_GT(centre.hsvSaturationF(), 0.5) << static_cast<int>(state);
            emblems.push_back(centre);
        }
        for (std::size_t i = 0; i < emblems.size(); ++i) {
            for (std::size_t j = i + 1; j < emblems.size(); ++j) {
                EXPECT_NE(emblems[i].rgb(), emblems[j].rgb()) << i << " and " << j;
            }
        }
        EXPECT_GT(emblems[3].red(), 2 * emblems[3].green());
        EXPECT_GT(emblems[0].green(), emblems[0].red());
    }
}

// A change of the model that the tray does not show, such as a progress report, leaves the
// icon and the menu as they are; a new palette redraws the icon alone.
TEST_F(TrayItemTest, OnlyWhatShowsSomethingNewIsReplaced) {
    QMenu* menu = tray.menu();
    const auto iconKey = tray.icon().icon().cacheKey();
    emit model->stateChanged();
    ASSERT_TRUE(test::refreshAndWait(*model));
    processEvents();
    EXPECT_EQ(tray.menu(), menu);
    EXPECT_EQ(tray.icon().icon().cacheKey(), iconKey);

    const QPalette original = QApplication::palette();
    QApplication::setPalette(test::darkPalette());
    processEvents();
    EXPECT_NE(tray.icon().icon().cacheKey(), iconKey);
    EXPECT_EQ(tray.menu(), menu);
    QApplication::setPalette(original);
    processEvents();

    model->setPausedUntil(clock->now() + std::chrono::hours(1));
    processEvents();
    EXPECT_NE(tray.menu(), menu);
    EXPECT_NE(find(*tray.menu(), "Resume backups"), nullptr);
}

TEST_F(TrayItemTest, QuitEndsTheEventLoop) {
    QTimer::singleShot(0, [this] { find(*tray.menu(), "Quit Stowlark")->trigger(); });
    // Should quitting fail, the loop still ends, with a code that fails the test.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(60'000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

} // namespace
} // namespace stowlark
