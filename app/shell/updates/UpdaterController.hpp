#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace stowlark {

class UpdateFramework;

/// UpdaterController is the application's layer over the software-update framework: it starts
/// the framework only when the build carries a usable update-signing key, answers "Check for
/// Updates…", explains why there are no updates when there is no key, and holds back the
/// relaunch after an update while backups run. Main thread only.
class UpdaterController : public QObject {
    Q_OBJECT

public:
    /// Alert shows a modal alert with a message and an informative text and one default
    /// button, and returns when it is dismissed.
    using Alert = std::function<void(const QString& message, const QString& informativeText)>;

    struct Options {
        /// signingKey is the build's update-signing key entry; Linux builds carry none.
        std::optional<QVariant> signingKey;
        /// framework is the update framework, not yet started; Linux builds have none.
        std::unique_ptr<UpdateFramework> framework;
        /// isBusy says whether backups are running now. It is asked afresh at every
        /// relaunch decision, so a relaunch is never held back by backups that have ended.
        std::function<bool()> isBusy;
        /// writeSystemLog writes one line to the system log; syslog when not given.
        std::function<void(const QString&)> writeSystemLog;
        /// showAlert shows the alert; a QMessageBox when not given.
        Alert showAlert;
        /// recheckInterval is how long a held-back relaunch waits before asking again.
        std::chrono::milliseconds recheckInterval = std::chrono::seconds(60);
    };

    explicit UpdaterController(Options options, QObject* parent = nullptr);
    ~UpdaterController() override;

    /// isKeyConfigured holds when the entry is present, is text, is not empty and is not the
    /// placeholder "REPLACE_AT_RELEASE".
    static bool isKeyConfigured(const std::optional<QVariant>& signingKey);

    /// start starts the framework when a key is configured; otherwise, or when the framework
    /// refuses, it writes one line to the system log and leaves it unstarted. Never fails.
    void start();

    /// checkForUpdates is the action of "Check for Updates…": without a key, the alert that
    /// explains why; with one, the framework's own check.
    void checkForUpdates();

    /// postponeRelaunch is the framework's question before it relaunches after installing an
    /// update: false when no backup runs now; otherwise true, and `proceed` is called at the
    /// first re-check, one interval apart, at which no backup runs.
    bool postponeRelaunch(std::function<void()> proceed);

    /// systemProfileKeys names what may be sent about this computer with update checks:
    /// nothing.
    QStringList systemProfileKeys() const { return {}; }

private:
    void recheck(std::function<void()> proceed);

    Options options_;
};

} // namespace stowlark
