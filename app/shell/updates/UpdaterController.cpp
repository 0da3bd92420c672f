/*
 * Starts the update framework only behind a usable signing key, reporting the reason otherwise
 * through the log or an alert, and defers a relaunch while backups run by asking again on a timer.
 * Options supplies the framework and replaceable hooks. The constructor fills in syslog, a message
 * box and a never-busy check for any hook left empty, so later calls invoke them without checking.
 */
#include "app/shell/updates/UpdaterController.hpp"

#include "app/screens/kit/MessageBoxes.hpp"
#include "app/shell/updates/UpdateFramework.hpp"

#include <QMessageBox>
#include <QTimer>
#include <exception>
#include <syslog.h>

namespace stowlark {

namespace {

void writeToSyslog(const QString& line) {
    syslog(LOG_USER | LOG_NOTICE, "%s", line.toUtf8().constData());
}

void showMessageBox(const QString& message, const QString& informativeText) {
    QMessageBox alert;
    alert.setText(message);
    alert.setInformativeText(informativeText);
    alert.setStandardButtons(QMessageBox::Ok);
    alert.setDefaultButton(QMessageBox::Ok);
    fitToTitle(alert);
    alert.exec();
}

} // namespace

UpdaterController::UpdaterController(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    if (!options_.writeSystemLog) {
        options_.writeSystemLog = writeToSyslog;
    }
    if (!options_.showAlert) {
        options_.showAlert = showMessageBox;
    }
    if (!options_.isBusy) {
        options_.isBusy = [] { return false; };
    }
}

UpdaterController::~UpdaterController() = default;

bool UpdaterController::isKeyConfigured(const std::optional<QVariant>& signingKey) {
    // Only a QString variant counts; any other type is rejected, even one that converts to text.
    if (!signingKey || signingKey->typeId() != QMetaType::QString) {
        return false;
    }
    const QString key = signingKey->toString();
    return !key.isEmpty() && key != QStringLiteral("REPLACE_AT_RELEASE");
}

void UpdaterController::start() {
    if (!isKeyConfigured(options_.signingKey)) {
        options_.writeSystemLog(QStringLiteral(
            "Stowlark: updates are disabled because the update signing key has not been set "
            "for this build."));
        return;
    }
    // With a key but no framework, start returns without writing anything.
    if (!options_.framework) {
        return;
    }
    try {
        options_.framework->startUpdater();
    } catch (const std::exception& error) {
        options_.writeSystemLog(QStringLiteral("Stowlark: the updater could not start: ") +
                                QString::fromUtf8(error.what()));
    }
}

void UpdaterController::checkForUpdates() {
    if (!isKeyConfigured(options_.signingKey)) {
        options_.showAlert(QStringLiteral("Updates are not available in this build"),
                           QStringLiteral("This copy of Stowlark was built without an update "
                                          "signing key, so it cannot verify that an update "
                                          "really came from us."));
        return;
    }
    if (options_.framework) {
        options_.framework->checkForUpdates();
    }
}

bool UpdaterController::postponeRelaunch(std::function<void()> proceed) {
    if (!options_.isBusy()) {
        return false;
    }
    recheck(std::move(proceed));
    return true;
}

void UpdaterController::recheck(std::function<void()> proceed) {
    // The timer is tied to this controller, so no recheck runs after it is destroyed. Each busy
    // answer schedules another wait of one interval. With the default 60 seconds, backups that end
    // at 150 seconds let proceed run at the third check, 180 seconds in.
    QTimer::singleShot(options_.recheckInterval, this, [this, proceed = std::move(proceed)] {
        if (options_.isBusy()) {
            recheck(proceed);
        } else {
            proceed();
        }
    });
}

} // namespace stowlark
