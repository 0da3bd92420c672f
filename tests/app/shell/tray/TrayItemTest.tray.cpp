// The tray item in a real tray host: these tests run on a virtual display with trayer
// (tests/tiers/tray.sh) and write screenshots of the display to the build folder.
#include "app/shell/tray/TrayItem.hpp"

#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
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

TEST_F(TrayItemTrayTest, PausingShowsResumeInTheHostedMenu) {
    TrayItem tray(*model, clock, Calendar("UTC"));
    ASSERT_TRUE(test::waitFor([&] { return tray.icon().geometry().isValid(); }));
    model->setPausedUntil(clock->now() + std::chrono::hours(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(tray.icon().contextMenu(), tray.menu());
    tray.menu()->popup(tray.icon().geometry().bottomLeft());
    EXPECT_TRUE(test::waitFor([&] { return tray.menu()->isVisible(); }));
    EXPECT_EQ(tray.menu()->actions().at(4)->text(), "Resume backups");
    EXPECT_TRUE(test::writeDisplayScreenshot("tray-menu-paused"));
    tray.menu()->hide();
}

} // namespace
} // namespace stowlark
