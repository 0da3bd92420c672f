#include "app/screens/restore/BrowserModel.hpp"
#include "app/screens/restore/SnapshotsView.hpp"
#include "tests/app/model/ProofFixture.hpp"
#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

// RestoreStatusTest restores through the Restore section from a destination whose stored data
// a failing disk damaged, as a user meets it.
class RestoreStatusTest : public ProofFixture {
protected:
    std::unique_ptr<AppModel> model;

    void SetUp() override {
        ProofFixture::SetUp();
        environment["HOME"] = (folder / "home").string();
        std::filesystem::create_directories(folder / "home/Desktop");
        model = makeResticModel();
        ASSERT_TRUE(backUp(*model));
        damageMiddle(firstBlobOf("data"));
    }

    static bool settle(const BrowserModel& browser) {
        return waitFor([&] { return !browser.isLoading() && !browser.isRestoring(); },
                       std::chrono::minutes(2));
    }

    /// failedRestoreScreen is the Restore section, of the given width, once a restore of the
    /// backed-up folder met the damage.
    SnapshotsView* failedRestoreScreen(int width) const {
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
            browser.restoreSelected(*model);
            settle(browser);
        }
        QCoreApplication::processEvents();
        return screen;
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
        const QRect room = status.contentsRect();
        const QFontMetrics metrics(status.font());
        const QRect needed =
            metrics.boundingRect(room, Qt::TextWordWrap | status.alignment(), status.text());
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
    EXPECT_TRUE(writeScreenshots("restore-screen-failed",
                                 [&]() -> QWidget* { return failedRestoreScreen(560); }));
}

} // namespace
} // namespace stowlark::test
