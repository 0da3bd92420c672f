// The tray item in a real tray host: these tests run on a virtual display with trayer
// (tests/tiers/tray.sh) and write screenshots of the display to the build folder.
#include "app/shell/tray/TrayItem.hpp"

#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/qt/Screenshots.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

/// waitFor runs the event loop until the condition holds, for 30 seconds at most.
bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 30'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return condition();
}

/// screenshot writes the whole display as screenshots/NAME.png.
void screenshot(const std::string& name) {
    QCoreApplication::processEvents();
    const auto image = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_TRUE(image.save(
        test::screenshotFolder().filePath(QString::fromStdString(name) + QStringLiteral(".png"))));
}

class TrayItemTrayTest : public test::ModelFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
            << "no tray host on " << qgetenv("DISPLAY").toStdString();
    }

    std::unique_ptr<AppModel> model = makeModel();
};

TEST_F(TrayItemTrayTest, TheHostEmbedsTheIconWithItsTooltip) {
    TrayItem tray(*model, clock, Calendar("UTC"));
    EXPECT_TRUE(tray.icon().isVisible());
    EXPECT_TRUE(waitFor([&] { return tray.icon().geometry().isValid(); }));
    EXPECT_EQ(tray.icon().toolTip(), "Stowlark — Attention. No destination set up yet.");
    screenshot("tray-no-destination");
}

TEST_F(TrayItemTrayTest, TheMenuOpensBesideTheIconInBothPalettes) {
    const auto original = QApplication::palette();
    const std::pair<const char*, QPalette> palettes[] = {{"light", test::lightPalette()},
                                                         {"dark", test::darkPalette()}};
    for (const auto& [name, palette] : palettes) {
        SCOPED_TRACE(name);
        QApplication::setPalette(palette);
        TrayItem tray(*model, clock, Calendar("UTC"));
        ASSERT_TRUE(waitFor([&] { return tray.icon().geometry().isValid(); }));
        tray.menu()->popup(tray.icon().geometry().bottomLeft());
        EXPECT_TRUE(waitFor([&] { return tray.menu()->isVisible(); }));
        screenshot(std::string("tray-menu-") + name);
        tray.menu()->hide();
    }
    QApplication::setPalette(original);
}

TEST_F(TrayItemTrayTest, PausingShowsResumeInTheHostedMenu) {
    TrayItem tray(*model, clock, Calendar("UTC"));
    ASSERT_TRUE(waitFor([&] { return tray.icon().geometry().isValid(); }));
    model->setPausedUntil(clock->now() + std::chrono::hours(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(tray.icon().contextMenu(), tray.menu());
    tray.menu()->popup(tray.icon().geometry().bottomLeft());
    EXPECT_TRUE(waitFor([&] { return tray.menu()->isVisible(); }));
    EXPECT_EQ(tray.menu()->actions().at(4)->text(), "Resume backups");
    screenshot("tray-menu-paused");
    tray.menu()->hide();
}

} // namespace
} // namespace stowlark
