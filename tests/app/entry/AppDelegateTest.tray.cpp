// The start-up in a real tray host: these tests run on a virtual display with trayer
// (tests/tiers/tray.sh).
#include "app/entry/AppDelegate.hpp"

#include "app/entry/MainWindow.hpp"
#include "tests/app/entry/AppDelegateFixture.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

class AppDelegateTrayTest : public test::AppDelegateFixture {};

TEST_F(AppDelegateTrayTest, WhereATrayRunsTheStartPutsTheItemThereInsteadOfTheWindow) {
    ASSERT_TRUE(test::waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    configureOneDestination();
    environment["STOWLARK_UI_TESTING"] = "1";
    // The system's own choice of tray item.
    AppDelegate delegate(services(AppDelegate::Services::system().makeTrayItem));
    delegate.finishLaunching();

    ASSERT_NE(delegate.trayItem(), nullptr);
    EXPECT_TRUE(delegate.trayItem()->icon().isVisible());
    EXPECT_TRUE(test::waitFor([&] { return delegate.trayItem()->icon().geometry().isValid(); }));
    EXPECT_FALSE(delegate.mainWindow().isVisible());
}

} // namespace
} // namespace stowlark
