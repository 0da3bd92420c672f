// The start-up in a real tray host: these tests run on a virtual display with trayer
// (tests/tiers/tray.sh).
#include "app/entry/AppDelegate.hpp"

#include "app/entry/MainWindow.hpp"
#include "app/screens/main/RootView.hpp"
#include "tests/app/entry/AppDelegateFixture.hpp"
#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QDialog>
#include <QSystemTrayIcon>
#include <QWindow>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

class AppDelegateTrayTest : public test::AppDelegateFixture {
protected:
    void SetUp() override {
        // The poll gives a slow tray host time to appear, and an ASSERT in SetUp stops the test
        // before it runs, with the display that lacked a tray named in the message.
        ASSERT_TRUE(test::waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
            << "no tray host on " << qgetenv("DISPLAY").toStdString();
        // This is set in SetUp, so every test's delegate is built with it already in the fixture's
        // environment.
        environment["STOWLARK_UI_TESTING"] = "1";
    }

    /// services with the system's own choice of tray item.
    AppDelegate::Services services() {
        // Only the tray item factory comes from the system's services; everything else is the
        // fixture's.
        return AppDelegateFixture::services(AppDelegate::Services::system().makeTrayItem);
    }
};

TEST_F(AppDelegateTrayTest, WhereATrayRunsALoginStartPutsTheItemThereInsteadOfTheWindow) {
    configureOneDestination();
    AppDelegate delegate(services());
    delegate.finishLaunching(AppDelegate::Start::atLogin);

    ASSERT_NE(delegate.trayItem(), nullptr);
    EXPECT_TRUE(delegate.trayItem()->icon().isVisible());
    // A valid geometry shows the tray host has placed the icon, which can happen after the
    // delegate returns, so it is polled rather than checked once.
    EXPECT_TRUE(test::waitFor([&] { return delegate.trayItem()->icon().geometry().isValid(); }));
    EXPECT_FALSE(delegate.mainWindow().isVisible());
}

TEST_F(AppDelegateTrayTest, AStartByTheUserOpensTheWindowBesideTheItem) {
    configureOneDestination();
    AppDelegate delegate(services());
    delegate.finishLaunching(AppDelegate::Start::byUser);
    ASSERT_NE(delegate.trayItem(), nullptr);
    EXPECT_TRUE(delegate.trayItem()->icon().isVisible());
    EXPECT_TRUE(delegate.mainWindow().isVisible());
}

TEST_F(AppDelegateTrayTest, AFirstStartShowsTheWindowAndThenTheSheetOverIt) {
    // No destination is configured here, unlike the other tests, so this launch counts as a first
    // start.
    AppDelegate delegate(services());
    delegate.finishLaunching();
    ASSERT_NE(delegate.trayItem(), nullptr);
    EXPECT_TRUE(delegate.mainWindow().isVisible());
    // The root view and the sheet may appear only after events run, so each pointer is checked for
    // null inside the poll.
    EXPECT_TRUE(test::waitFor([&] {
        const auto* root = delegate.mainWindow().rootView();
        return root != nullptr && root->onboardingSheet() != nullptr &&
               root->onboardingSheet()->isVisible();
    }));
    const auto* sheet = delegate.mainWindow().rootView()->onboardingSheet();
    // Both windows must be exposed before the screenshot, or the image may show them undrawn.
    EXPECT_TRUE(test::waitFor([&] {
        return delegate.mainWindow().windowHandle()->isExposed() &&
               sheet->windowHandle()->isExposed();
    }));
    EXPECT_TRUE(test::writeDisplayScreenshot("app-first-start"));
}

} // namespace
} // namespace stowlark
