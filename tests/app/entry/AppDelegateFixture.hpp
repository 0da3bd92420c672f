#pragma once

#include "app/entry/AppDelegate.hpp"
#include "app/entry/QuitController.hpp"
#include "app/shell/tray/TrayItem.hpp"
#include "app/shell/updates/UpdateFramework.hpp"
#include "app/shell/updates/UpdaterController.hpp"
#include "tests/app/model/ModelFixture.hpp"

#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>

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

/// QuitEnding keeps how Quit ended, once it has: whether every worker had, and how long Quit
/// waited for them.
struct QuitEnding {
    explicit QuitEnding(const QuitController& quit) {
        QObject::connect(&quit, &QuitController::finished,
                         [this](bool ended, std::chrono::milliseconds time) {
                             allEnded = ended;
                             waited = time;
                         });
    }
    std::optional<bool> allEnded;
    std::chrono::milliseconds waited{};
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

    /// servicesRunning are the services of a model that runs restic from the path given, a
    /// stand-in for what real restic does not do on demand.
    AppDelegate::Services servicesRunning(const std::filesystem::path& restic) {
        auto shell = services([](AppModel&) { return nullptr; });
        shell.makeModel = [this, restic](std::shared_ptr<NotificationPresenting> notifier) {
            auto settings = options();
            settings.resticExecutable = restic;
            return std::make_unique<AppModel>(std::move(notifier), std::move(settings));
        };
        return shell;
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
