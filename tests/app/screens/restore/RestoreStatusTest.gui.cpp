#include "app/screens/restore/BrowserModel.hpp"
#include "app/screens/restore/SnapshotsView.hpp"
#include "tests/app/model/ProofFixture.hpp"
#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QAccessible>
#include <QComboBox>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

/// longComputerName names the computer that made the newest version, longer than the picker.
const char* const longComputerName = "Studio workstation in the back office";

// RestoreStatusTest restores through the Restore section from a destination whose stored data
// a failing disk damaged, as a user meets it; its newest version was made by another computer
// with a long name.
class RestoreStatusTest : public ProofFixture {
protected:
    std::unique_ptr<AppModel> model;

    void SetUp() override {
        ProofFixture::SetUp();
        environment["HOME"] = (folder / "home").string();
        std::filesystem::create_directories(folder / "home/Desktop");
        model = makeResticModel();
        ASSERT_TRUE(backUp(*model));
        ResticDriver(resticExecutable, folder / "other-cache")
            .backup(RepositoryResolver(credentials).reference(destination),
                    {(folder / "source").string()}, {}, {}, longComputerName, false, false);
        damageMiddle(firstBlobOf("data"));
    }

    static bool settle(const BrowserModel& browser) {
        return waitFor([&] { return !browser.isLoading() && !browser.isRestoring(); },
                       std::chrono::minutes(2));
    }

    /// restoreScreen is the Restore section, of the given width, with the backed-up folder
    /// found by a search and selected.
    SnapshotsView* restoreScreen(int width) const {
        auto* screen = new SnapshotsView(*model);
        screen->resize(width, 520);
        screen->show();
        auto& browser = screen->browser();
        settle(browser);
        browser.setQuery("source");
        browser.search();
        settle(browser);
        const auto found = std::ranges::find(browser.items(), "source", &BrowsedItem::name);
        if (found != browser.items().end()) {
            browser.setSelection({found->storedPath});
        }
        QCoreApplication::processEvents();
        return screen;
    }

    /// StatusRoom is the room the status line's label has, and the room its text needs wrapped.
    struct StatusRoom {
        QRect room;
        QRect needed;
    };

    static StatusRoom statusRoom(const SnapshotsView& screen) {
        const auto& status = *screen.findChild<QLabel*>(QStringLiteral("snapshots.status"));
        const QRect room = status.contentsRect();
        return {room,
                QFontMetrics(status.font())
                    .boundingRect(room, Qt::TextWordWrap | status.alignment(), status.text())};
    }

    static bool statusHasRoom(const SnapshotsView& screen) {
        const auto [room, needed] = statusRoom(screen);
        return room.contains(needed);
    }

    /// failRestore restores the selection, which meets the damage.
    void failRestore(SnapshotsView& screen) const {
        screen.browser().restoreSelected(*model);
        settle(screen.browser());
        // The sentence set in the footer reaches the window's layout a few turns later.
        waitFor([&] { return statusHasRoom(screen); });
    }

    /// failedRestoreScreen is the Restore section, of the given width, once a restore of the
    /// backed-up folder met the damage.
    SnapshotsView* failedRestoreScreen(int width) const {
        auto* screen = restoreScreen(width);
        failRestore(*screen);
        return screen;
    }

    /// scaled is the screenshot's name, marked with the scale when the screen is not at 100 %.
    static std::string scaled(const std::string& name) {
        const auto scale = qRound(QGuiApplication::primaryScreen()->devicePixelRatio() * 100);
        return scale == 100 ? name : name + "-" + std::to_string(scale);
    }

    /// placeIn is the widget's rectangle in the screen's coordinates.
    static QRect placeIn(const QWidget& screen, const QWidget& widget) {
        return {widget.mapTo(&screen, QPoint(0, 0)), widget.size()};
    }
};

// The sentence of a failed restore is often wider than the footer: it wraps, whole, beside the
// button, at any width of the window, and never widens the window.
TEST_F(RestoreStatusTest, AFailedRestoreShowsItsWholeSentenceWrapped) {
    for (const int width : {560, 700, 900}) {
        SCOPED_TRACE(width);
        std::unique_ptr<SnapshotsView> screen(failedRestoreScreen(width));
        const auto& status = *screen->findChild<QLabel*>(QStringLiteral("snapshots.status"));
        const auto& button = *screen->findChild<QPushButton*>(QStringLiteral("snapshots.restore"));
        ASSERT_TRUE(screen->browser().restoreStatus());
        const auto sentence = *screen->browser().restoreStatus();
        EXPECT_THAT(sentence,
                    testing::HasSubstr("Files in this backup may not restore correctly."));
        EXPECT_EQ(status.text().toStdString(), sentence);
        EXPECT_TRUE(status.isVisible());

        EXPECT_EQ(screen->width(), width) << "the sentence widened the window";
        const auto [room, needed] = statusRoom(*screen);
        const QFontMetrics metrics(status.font());
        EXPECT_TRUE(room.contains(needed))
            << "the text needs " << needed.width() << "x" << needed.height() << ", the label has "
            << room.width() << "x" << room.height();
        if (width == 560) {
            EXPECT_GE(needed.height(), 2 * metrics.lineSpacing()) << "the sentence is not wrapped";
        }
        EXPECT_TRUE(screen->rect().contains(placeIn(*screen, status)));
        EXPECT_TRUE(screen->rect().contains(placeIn(*screen, button)));
        EXPECT_LT(placeIn(*screen, status).right(), placeIn(*screen, button).left());
    }
    EXPECT_TRUE(writeScreenshots(scaled("restore-screen-failed"),
                                 [&]() -> QWidget* { return failedRestoreScreen(560); }));
}

// The failure's sentence appears beside the buttons without moving them: a click or a glance
// aimed where "Restore selected…" was still finds it. The picker shows the newest version
// with the computer's long name cut with "…" where it runs out of room, and gives the whole
// row as a tooltip and to a screen reader.
TEST_F(RestoreStatusTest, TheButtonsStayPutAndThePickerGivesTheWholeComputerName) {
    for (const int width : {560, 700, 900}) {
        SCOPED_TRACE(width);
        std::unique_ptr<SnapshotsView> screen(restoreScreen(width));
        const auto& button = *screen->findChild<QPushButton*>(QStringLiteral("snapshots.restore"));
        const auto& back = *screen->findChild<QPushButton*>(QStringLiteral("snapshots.back"));
        ASSERT_TRUE(button.isEnabled());
        ASSERT_TRUE(back.isVisible());
        const QRect buttonBefore = placeIn(*screen, button);
        const QRect backBefore = placeIn(*screen, back);
        failRestore(*screen);
        ASSERT_TRUE(screen->browser().restoreStatus());
        EXPECT_EQ(placeIn(*screen, button), buttonBefore);
        EXPECT_EQ(placeIn(*screen, back), backBefore);

        auto& picker = *screen->findChild<QComboBox*>(QStringLiteral("snapshots.version"));
        const QString row = picker.currentText();
        EXPECT_THAT(row.toStdString(),
                    testing::EndsWith(std::string(" — from “") + longComputerName + "”"));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&picker)->text(QAccessible::Value), row);
        EXPECT_LT(picker.width(), QFontMetrics(picker.font()).horizontalAdvance(row))
            << "the row fits: nothing is cut";
        EXPECT_LE(placeIn(*screen, picker).right(), screen->width());
        QHelpEvent hover(QEvent::ToolTip, picker.rect().center(),
                         picker.mapToGlobal(picker.rect().center()));
        QApplication::sendEvent(&picker, &hover);
        EXPECT_EQ(QToolTip::text(), row);
        QToolTip::hideText();
    }
    EXPECT_TRUE(writeScreenshots(scaled("restore-screen-long-computer-name"),
                                 [&]() -> QWidget* { return failedRestoreScreen(700); }));
}

} // namespace
} // namespace stowlark::test
