#include "app/entry/AppDelegate.hpp"

#include "app/entry/MainWindow.hpp"
#include "app/entry/QuitController.hpp"
#include "app/entry/SettingsWindow.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/LoginItem.hpp"
#include "app/shell/about/AboutWindow.hpp"
#include "app/shell/acknowledgements/AcknowledgementsView.hpp"
#include "app/shell/acknowledgements/AcknowledgementsWindow.hpp"
#include "app/shell/notifications/NotificationPresenting.hpp"
#include "app/shell/notifications/UserNotificationPresenter.hpp"
#include "app/shell/tray/TrayItem.hpp"
#include "app/shell/updates/UpdateFramework.hpp"
#include "app/shell/updates/UpdaterController.hpp"
#include "app/shell/windows/WindowPlacement.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QSettings>
#include <QSystemTrayIcon>

namespace stowlark {

AppDelegate::Services AppDelegate::Services::system() {
    return Services{
        .makeNotifier =
            [] {
                return std::make_shared<UserNotificationPresenter>(QDBusConnection::sessionBus());
            },
        .makeModel =
            [](std::shared_ptr<NotificationPresenting> notifier) {
                return std::make_unique<AppModel>(std::move(notifier), AppModel::Options::system());
            },
        .makeTrayItem = [](AppModel& model) -> std::unique_ptr<TrayItem> {
            if (!QSystemTrayIcon::isSystemTrayAvailable()) {
                return nullptr;
            }
            return std::make_unique<TrayItem>(model, model.clock(), model.calendar());
        },
        .makeUpdater =
            [](AppModel& model) {
                // Linux builds carry no update-signing key and no update framework: their
                // updates come from the distribution's packages.
                UpdaterController::Options options;
                options.isBusy = [&model] { return !model.state().runningRepositories.empty(); };
                return std::make_unique<UpdaterController>(std::move(options));
            },
        .environment = processEnvironment(),
        .settingsFile = {},
    };
}

AppDelegate::AppDelegate(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      settings_(services_.settingsFile.isEmpty()
                    ? std::make_unique<QSettings>()
                    : std::make_unique<QSettings>(services_.settingsFile, QSettings::IniFormat)) {
    // The model is made before the windows, so that its first reading of the history runs
    // while they are built; they and everything else take it only as launching finishes.
    try {
        starting_ = services_.makeModel(services_.makeNotifier());
    } catch (const std::exception& error) {
        startingFailure_ = QString::fromStdString(error.what());
    }
    quit_ = std::make_unique<QuitController>(
        [this] { return model_.get(); }, [this]() -> const QWidget* { return mainWindow_.get(); });
    // The application lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    mainWindow_ = std::make_unique<MainWindow>(*this);
    settingsWindow_ = std::make_unique<SettingsWindow>(*this, *settings_);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) {
                    becomeActive();
                }
            });
}

AppDelegate::~AppDelegate() = default;

AppDelegate::Start AppDelegate::startOf(const QStringList& arguments) {
    // The first argument is the program itself.
    return arguments.mid(1).contains(
               QLatin1String(LoginItem::loginArgument.data(), LoginItem::loginArgument.size()))
               ? Start::atLogin
               : Start::byUser;
}

void AppDelegate::finishLaunching(Start start) {
    model_ = std::move(starting_);
    if (!model_) {
        startupFailure_ = std::move(startingFailure_);
        // With no model there is no tray item and nothing runs: a closed window would leave
        // an unreachable process that holds the instance lock.
        QApplication::setQuitOnLastWindowClosed(true);
        emit launched();
        showMainWindow();
        return;
    }
    if (auto* presenter = dynamic_cast<UserNotificationPresenter*>(&model_->notifier())) {
        connect(presenter, &UserNotificationPresenter::chosen, this,
                &AppDelegate::openFromNotification);
    }
    // restic is asked for its version off the GUI thread at start-up: windows that name it
    // and were opened before it answered take the version when it comes.
    connect(model_.get(), &AppModel::engineVersionChanged, this, [this] {
        if (about_) {
            about_->setContent(aboutContent());
        }
        if (acknowledgements_ && !acknowledgements_->isVisible()) {
            acknowledgements_.reset();
        }
    });
    trayItem_ = services_.makeTrayItem(*model_);
    if (trayItem_) {
        connect(trayItem_.get(), &TrayItem::openAppRequested, this, &AppDelegate::showMainWindow);
    }
    if (services_.environment("STOWLARK_UI_TESTING") != "1") {
        model_->notifier().requestAuthorization();
    }
    updater_ = services_.makeUpdater(*model_);
    updater_->start();
    emit launched();
    if (start == Start::byUser || !trayItem_ || model_->state().needsOnboarding) {
        showMainWindow();
    }
}

void AppDelegate::becomeActive() {
    if (!model_) {
        return;
    }
    // The first refresh, still reading as the window first becomes active, is as new as
    // another would be; another would only read the history again after it. Its publication
    // brings the first tick, which never runs on a history not read yet.
    if (!model_->state().historyRead) {
        return;
    }
    model_->refresh();
    // Queued on this object, so that the tick is dropped if the delegate is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (model_) {
                model_->runScheduledWork();
            }
        },
        Qt::QueuedConnection);
}

void AppDelegate::openFromNotification() {
    showMainWindow();
    // Bringing the window forward does not always make the application the active one (the
    // window manager may refuse focus), so the refresh and the tick do not wait for that.
    becomeActive();
}

void AppDelegate::showAcknowledgements() {
    if (!acknowledgements_) {
        // The engine is chosen once at start-up, so the list is made once (again only if it
        // was made before restic told its version).
        Acknowledgements::EngineInUse engine;
        if (model_) {
            engine = {model_->engineVersion().toStdString(), model_->engineIsBundled()};
        }
        acknowledgements_ = std::make_unique<AcknowledgementsWindow>(
            new AcknowledgementsView(Acknowledgements::components(engine)));
    }
    acknowledgements_->bringForward(mainWindow_.get());
}

AboutContent AppDelegate::aboutContent() const {
    std::optional<QString> engine = QString();
    if (model_ && model_->engineAnswered()) {
        engine = model_->engineVersion();
    } else if (model_) {
        engine.reset();
    }
    return AboutContent::make(QStringLiteral(STOWLARK_VERSION), engine,
                              model_ && model_->engineIsBundled());
}

void AppDelegate::showAbout() {
    if (!about_) {
        about_ = std::make_unique<AboutWindow>();
        connect(about_.get(), &AboutWindow::acknowledgementsRequested, this,
                &AppDelegate::showAcknowledgements);
    }
    about_->setContent(aboutContent());
    if (!about_->isVisible()) {
        placeOver(*about_, mainWindow_.get());
    }
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void AppDelegate::mainWindowClosed() {
    if (trayItem_ || !model_ || toldKeepsRunning_) {
        return;
    }
    toldKeepsRunning_ = true;
    StowlarkNotification notification;
    notification.kind = StowlarkNotification::Kind::keepsRunning;
    notification.title = "Stowlark keeps backing up";
    notification.body = "It runs in the background while its window is closed. To open it "
                        "again, start Stowlark from your applications.";
    notification.destination = "dashboard";
    model_->notifier().present(notification);
}

void AppDelegate::checkForUpdates() {
    if (updater_) {
        updater_->checkForUpdates();
    }
}

void AppDelegate::refresh() {
    if (model_) {
        model_->requestRefresh();
    }
}

namespace {

/// bringForward shows a window that was closed (closing only hides it) and raises it.
void bringForward(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

void AppDelegate::showMainWindow() {
    bringForward(*mainWindow_);
}

void AppDelegate::showSettings() {
    if (!settingsWindow_->isVisible()) {
        placeOver(*settingsWindow_, mainWindow_.get());
    }
    bringForward(*settingsWindow_);
}

} // namespace stowlark
