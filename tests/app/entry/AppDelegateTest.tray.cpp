// The start-up in a real tray host: these tests run on a virtual display with trayer
// (tests/tiers/tray.sh).
#include "app/entry/AppDelegate.hpp"

#include "app/entry/MainWindow.hpp"
#include "app/shell/tray/TrayItem.hpp"
#include "app/shell/updates/UpdateFramework.hpp"
#include "app/shell/updates/UpdaterController.hpp"
#include "tests/app/model/ModelFixture.hpp"

#include <QElapsedTimer>
#include <QSystemTrayIcon>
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

class AppDelegateTrayTest : public test::ModelFixture {};

TEST_F(AppDelegateTrayTest, WhereATrayRunsTheStartPutsTheItemThereInsteadOfTheWindow) {
    ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    auto destination = folderDestination("Backups", folder / "repo");
    destination.isPaused = true;
    configure({destination}, {sourceSet("Home", {destination.id})});

    // The system's own choice of tray item, over the test's model and updater.
    auto services = AppDelegate::Services::system();
    services.makeNotifier = [this] { return notifier; };
    services.makeModel = [this](std::shared_ptr<NotificationPresenting> presenter) {
        return std::make_unique<AppModel>(std::move(presenter), options());
    };
    services.makeUpdater = [](AppModel&) {
        UpdaterController::Options options;
        options.writeSystemLog = [](const QString&) {};
        return std::make_unique<UpdaterController>(std::move(options));
    };
    services.environment = fixedEnvironment({{"STOWLARK_UI_TESTING", "1"}});
    services.settingsFile = QString::fromStdString((folder / "settings.ini").string());
    AppDelegate delegate(std::move(services));
    delegate.finishLaunching();

    ASSERT_NE(delegate.trayItem(), nullptr);
    EXPECT_TRUE(delegate.trayItem()->icon().isVisible());
    EXPECT_TRUE(waitFor([&] { return delegate.trayItem()->icon().geometry().isValid(); }));
    EXPECT_FALSE(delegate.mainWindow().isVisible());
}

} // namespace
} // namespace stowlark
