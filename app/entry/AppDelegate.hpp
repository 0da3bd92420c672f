#pragma once

#include "core/system/Environment.hpp"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QSettings;

namespace stowlark {

class AboutWindow;
struct AboutContent;
class AcknowledgementsWindow;
class AppModel;
class MainWindow;
class NotificationPresenting;
class QuitController;
class SettingsWindow;
class TrayItem;
class UpdaterController;

/// AppDelegate is the application's shell: it builds the application model at start-up and,
/// once that worked, the tray item and the update controller; it owns the main window, the
/// settings window and the acknowledgements window, whose content follows whether the model
/// could be built; it refreshes the model each time the application becomes active. Closing
/// its windows does not quit: the application lives on, in the tray where there is one, until
/// it is quit; only after a start-up failure does closing the last window end it.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    /// Services make what start-up builds; system() makes the real ones.
    struct Services {
        /// makeNotifier creates the notification presenter, first of all.
        std::function<std::shared_ptr<NotificationPresenting>()> makeNotifier;
        /// makeModel builds the application model; throws when it cannot be built.
        std::function<std::unique_ptr<AppModel>(std::shared_ptr<NotificationPresenting>)> makeModel;
        /// makeTrayItem creates the tray item, or nothing where the desktop has no tray.
        std::function<std::unique_ptr<TrayItem>(AppModel&)> makeTrayItem;
        /// makeUpdater creates the update controller, not yet started.
        std::function<std::unique_ptr<UpdaterController>(AppModel&)> makeUpdater;
        /// environment is where STOWLARK_UI_TESTING is read.
        Environment environment;
        /// settingsFile holds the user's settings; empty: the application's own.
        QString settingsFile;

        static Services system();
    };

    /// Start is how the program was started: at login, by its autostart entry, or by the
    /// user (the application menu, a launcher, a command line).
    enum class Start { byUser, atLogin };

    /// startOf is the start the program's arguments tell: at login when they carry the login
    /// entry's argument.
    static Start startOf(const QStringList& arguments);

    /// AppDelegate makes the model, which starts reading the history, and the windows, hidden
    /// and in the starting state.
    explicit AppDelegate(Services services, QObject* parent = nullptr);
    ~AppDelegate() override;

    /// finishLaunching hands the model to what needs it and builds that; when the model could
    /// not be built it keeps the failure, builds nothing else and never retries. The main window is
    /// shown for a start by the user; a start at login stays in the tray, unless there is no tray
    /// item to open the window from or the user has setting up to do.
    void finishLaunching(Start start = Start::byUser);

    /// becomeActive refreshes the model and runs a scheduling tick once the event loop is
    /// free; nothing without a model, nor while its first refresh is still reading, whose
    /// publication brings the first tick.
    void becomeActive();

    /// showAcknowledgements opens the acknowledgements window, the same one each time.
    void showAcknowledgements();
    /// showAbout opens the About window, the same one each time, with the engine read anew.
    void showAbout();
    /// aboutContent is what the About window says, with the engine as the model knows it now.
    AboutContent aboutContent() const;
    /// mainWindowClosed hears that the main window was closed; without a tray, the first
    /// time in a run it tells the user in a notification that Stowlark runs on.
    void mainWindowClosed();
    /// checkForUpdates asks the update controller; nothing without one.
    void checkForUpdates();
    /// refresh is the Refresh command: the model and the screens read anew; nothing without a
    /// model.
    void refresh();
    /// openFromNotification is the user's choice of a notification: the main window comes
    /// forward, and the model refreshes and runs a tick as when the application becomes active.
    void openFromNotification();
    /// showMainWindow and showSettings bring their window forward, shown again if closed.
    void showMainWindow();
    void showSettings();

    /// model is the application model once launching finished; null before, or when it could
    /// not be built.
    AppModel* model() const { return model_.get(); }
    /// startupFailure is why the model could not be built; empty otherwise.
    const QString& startupFailure() const { return startupFailure_; }
    TrayItem* trayItem() const { return trayItem_.get(); }
    UpdaterController* updater() const { return updater_.get(); }
    /// acknowledgementsWindow is null until it is first opened.
    AcknowledgementsWindow* acknowledgementsWindow() const { return acknowledgements_.get(); }
    /// aboutWindow is null until it is first opened.
    AboutWindow* aboutWindow() const { return about_.get(); }
    MainWindow& mainWindow() const { return *mainWindow_; }
    /// quitController is what takes the application's quit and stops the work first.
    QuitController& quitController() const { return *quit_; }
    SettingsWindow& settingsWindow() const { return *settingsWindow_; }

signals:
    /// launched is emitted once start-up has built the model or failed to.
    void launched();

private:
    Services services_;
    // Quit's one bound holds for everything below as it goes, so it goes last.
    std::unique_ptr<QuitController> quit_;
    std::unique_ptr<QSettings> settings_;
    // The model outlives everything below, which borrows it.
    std::unique_ptr<AppModel> model_;
    /// starting_ is the model from its making until launching finishes; startingFailure_ why
    /// it could not be made, until then.
    std::unique_ptr<AppModel> starting_;
    QString startingFailure_;
    QString startupFailure_;
    std::unique_ptr<TrayItem> trayItem_;
    std::unique_ptr<UpdaterController> updater_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<SettingsWindow> settingsWindow_;
    std::unique_ptr<AcknowledgementsWindow> acknowledgements_;
    std::unique_ptr<AboutWindow> about_;
    /// toldKeepsRunning_: the notification that Stowlark runs on was posted in this run.
    bool toldKeepsRunning_ = false;
};

} // namespace stowlark
