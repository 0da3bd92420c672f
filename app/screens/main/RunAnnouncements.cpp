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
    // "Backing up…" reads as "Backing up “Home disk”…".
    QString label = text(activity.label());
    const bool ellipsis = label.endsWith(QStringLiteral("…"));
    if (ellipsis) {
        label.chop(1);
    }
    return label + QStringLiteral(" ") + quoted(repository.name) +
           (ellipsis ? QStringLiteral("…") : QStringLiteral("."));
}

QString ended(const Repository& repository, const RepositoryActivity& activity,
              const AppModelState& after) {
    if (activity.get_if<RepositoryActivity::BackingUp>()) {
        if (after.lastError) {
            return QStringLiteral("Backup to ") + quoted(repository.name) +
                   QStringLiteral(" failed: ") + text(after.lastError->plainEnglishMessage());
        }
        return QStringLiteral("Backup to ") + quoted(repository.name) +
               QStringLiteral(" finished.");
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
        if (wasRunning && (!isRunning || !(is->second == was->second))) {
            sentences.push_back(ended(repository, was->second, after));
        }
        if (isRunning && (!wasRunning || !(is->second == was->second))) {
            sentences.push_back(started(repository, is->second));
        }
    }
    return sentences;
}

} // namespace stowlark
