#include "app/screens/main/RunAnnouncements.hpp"

#include <algorithm>

namespace stowlark {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QString quoted(const std::string& name) {
    return QStringLiteral("“") + text(name) + QStringLiteral("”");
}

QString started(const Repository& repository, const RepositoryActivity& activity) {
    // Each run's sentence names the destination where it reads grammatically: a backup goes
    // "to" it, data is read back "from" it.
    const QString name = quoted(repository.name);
    if (activity.isStoppingBackup()) {
        return QStringLiteral("Stopping the backup to ") + name + QStringLiteral("…");
    }
    if (activity.get_if<RepositoryActivity::BackingUp>()) {
        return QStringLiteral("Backing up to ") + name + QStringLiteral("…");
    }
    if (const auto* checking = activity.get_if<RepositoryActivity::Checking>()) {
        if (checking->all) {
            return QStringLiteral("Reading all stored data back from ") + name +
                   QStringLiteral("…");
        }
        return (checking->deep ? QStringLiteral("Reading data back from the vault ")
                               : QStringLiteral("Checking the vault ")) +
               name + QStringLiteral("…");
    }
    return QStringLiteral("Testing a restore from ") + name + QStringLiteral("…");
}

// backupEnded tells a backup's end by its verdict, as the Log and the lists tell it.
QString backupEnded(const Repository& repository, const AppModelState& after) {
    const QString backup = QStringLiteral("Backup to ") + quoted(repository.name);
    const auto ending = after.backupEndings.find(repository.id);
    if (ending == after.backupEndings.end()) {
        return backup + QStringLiteral(" ended.");
    }
    const auto& error = ending->second.error;
    const QString why =
        error ? QStringLiteral(": ") + text(error->plainEnglishMessage()) : QStringLiteral(".");
    switch (ending->second.verdict) {
    case RunVerdict::passed:
    case RunVerdict::inconclusive:
        break;
    case RunVerdict::failed:
        return backup + QStringLiteral(" failed") + why;
    case RunVerdict::notRun:
        return backup + QStringLiteral(" did not run") + why;
    case RunVerdict::stopped:
        return backup + QStringLiteral(" was stopped.");
    case RunVerdict::interrupted:
        return backup + QStringLiteral(" was interrupted.");
    }
    return backup + QStringLiteral(" finished.");
}

QString ended(const Repository& repository, const RepositoryActivity& activity,
              const AppModelState& after) {
    if (activity.get_if<RepositoryActivity::BackingUp>()) {
        return backupEnded(repository, after);
    }
    const auto outcome = after.lastOutcome.find(repository.id);
    if (outcome == after.lastOutcome.end()) {
        return QStringLiteral("Stopped on ") + quoted(repository.name) + QStringLiteral(".");
    }
    return quoted(repository.name) + QStringLiteral(": ") + text(outcome->second.sentence);
}

} // namespace

std::vector<QString> runAnnouncements(const RunningActivities& before, const AppModelState& after) {
    std::vector<QString> sentences;
    // Destinations in the order the screens list them; one that was removed mid-run is not
    // announced, as nothing on screen names it any more.
    for (const Repository& repository : after.repositories) {
        const auto was = before.find(repository.id);
        const auto is = after.activity.find(repository.id);
        const bool wasRunning = was != before.end();
        const bool isRunning = is != after.activity.end();
        // A backup being stopped goes on until it ends: only the stop is told.
        const bool stopAsked = wasRunning && isRunning && is->second.isStoppingBackup() &&
                               was->second.get_if<RepositoryActivity::BackingUp>();
        if (wasRunning && !stopAsked && (!isRunning || !(is->second == was->second))) {
            sentences.push_back(ended(repository, was->second, after));
        }
        if (isRunning && (!wasRunning || !(is->second == was->second))) {
            sentences.push_back(started(repository, is->second));
        }
    }
    return sentences;
}

} // namespace stowlark
