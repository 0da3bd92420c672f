#pragma once

#include "app/entry/AppDelegate.hpp"
#include "app/shell/tray/TrayItem.hpp"
#include "app/shell/updates/UpdateFramework.hpp"
#include "app/shell/updates/UpdaterController.hpp"
#include "tests/app/model/ModelFixture.hpp"

#include <QStringList>
#include <gtest/gtest.h>

namespace stowlark::test {

/// CountingPresenter counts the requests for permission and keeps what it is given to show.
class CountingPresenter final : public NotificationPresenting {
public:
    void requestAuthorization() override { ++requests; }
    void present(const StowlarkNotification& notification) override {
        presented.push_back(notification);
    }
    int requests = 0;
    std::vector<StowlarkNotification> presented;
};

/// AppDelegateFixture starts the application's shell over the model fixture's folders, with
/// an update controller whose alerts are kept instead of shown.
class AppDelegateFixture : public ModelFixture {
protected:
    using MakeTrayItem = std::function<std::unique_ptr<TrayItem>(AppModel&)>;

    AppDelegate::Services services(MakeTrayItem makeTrayItem) {
        return AppDelegate::Services{
            .makeNotifier = [this] { return presenter; },
            .makeModel =
                [this](std::shared_ptr<NotificationPresenting> notifier) {
                    return std::make_unique<AppModel>(std::move(notifier), options());
                },
            .makeTrayItem = std::move(makeTrayItem),
            .makeUpdater =
                [this](AppModel&) {
                    UpdaterController::Options options;
                    options.writeSystemLog = [](const QString&) {};
                    options.showAlert = [this](const QString& message, const QString&) {
                        alerts << message;
                    };
                    return std::make_unique<UpdaterController>(std::move(options));
                },
            .environment = fixedEnvironment(environment),
            .settingsFile = QString::fromStdString((folder / "settings.ini").string()),
        };
    }

    /// configureOneDestination leaves nothing to set up, so no onboarding sheet opens. It is
    /// paused, so that no scheduled backup starts while a test runs.
    void configureOneDestination() {
        auto destination = folderDestination("Backups", folder / "repo");
        destination.isPaused = true;
        configure({destination}, {sourceSet("Home", {destination.id})});
    }

    std::shared_ptr<CountingPresenter> presenter = std::make_shared<CountingPresenter>();
    QStringList alerts;
};

} // namespace stowlark::test
