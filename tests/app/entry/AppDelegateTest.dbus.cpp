// The shell and the desktop's notification service: these tests run on a private session bus
// (tests/tiers/dbus.sh) with python-dbusmock's notification server.
#include "app/entry/AppDelegate.hpp"

#include "app/entry/MainWindow.hpp"
#include "app/model/AppModel.hpp"
#include "app/shell/notifications/UserNotificationPresenter.hpp"
#include "tests/app/entry/AppDelegateFixture.hpp"
#include "tests/support/DBusMock.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QDBusConnection>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

const std::string service = "org.freedesktop.Notifications";
const std::string objectPath = "/org/freedesktop/Notifications";

class AppDelegateNotificationTest : public test::AppDelegateFixture {
protected:
    AppDelegate::Services services() {
        auto made = AppDelegateFixture::services([](AppModel&) { return nullptr; });
        made.makeNotifier = [] {
            return std::make_shared<UserNotificationPresenter>(QDBusConnection::sessionBus());
        };
        return made;
    }

    test::DBusMock server{"notification_daemon", service};
};

TEST_F(AppDelegateNotificationTest, ChoosingANotificationBringsTheWindowForwardAndRefreshes) {
    configureOneDestination();
    AppDelegate delegate(services());
    delegate.finishLaunching();
    ASSERT_NE(delegate.model(), nullptr);
    // Until the first refresh has read the history, becoming active starts no second one.
    ASSERT_TRUE(test::waitForHistoryRead(*delegate.model()));
    delegate.mainWindow().close();
    processEvents();
    ASSERT_FALSE(delegate.mainWindow().isVisible());

    StowlarkNotification notification;
    notification.kind = StowlarkNotification::Kind::firstFailure;
    notification.repositoryID = delegate.model()->state().repositories.front().id;
    notification.title = "Backup failed";
    notification.body = "The disk is gone.";
    notification.destination = "health";
    delegate.model()->notifier().present(notification);

    int changes = 0;
    QObject::connect(delegate.model(), &AppModel::refreshStarted, [&] { ++changes; });
    // The server numbers it 1; the presenter counts it as its own once the server's answer is
    // in, which nothing outside it shows: the user chooses it until the window comes forward.
    EXPECT_TRUE(test::waitFor([&] {
        server.emitSignal(objectPath, service, "ActionInvoked", "us", {1u, std::string("default")});
        return test::waitFor([&] { return delegate.mainWindow().isVisible(); },
                             std::chrono::seconds(1));
    }));
    EXPECT_GT(changes, 0) << "the model refreshed";
}

} // namespace
} // namespace stowlark
