#include "app/entry/QuitWaitContent.hpp"

namespace stowlark {

namespace {

// stoppingLine is what stopping the destination's activity is called.
QString stoppingLine(const RepositoryActivity& activity, const std::string& name) {
    const auto quoted = QStringLiteral("“%1”").arg(QString::fromStdString(name));
    if (activity.get_if<RepositoryActivity::BackingUp>() != nullptr) {
        return QStringLiteral("Stopping the backup to %1…").arg(quoted);
    }
    if (activity.get_if<RepositoryActivity::Checking>() != nullptr) {
        return QStringLiteral("Stopping the check of %1…").arg(quoted);
    }
    return QStringLiteral("Stopping the restore test of %1…").arg(quoted);
}

} // namespace

QuitWaitContent
QuitWaitContent::make(const std::vector<Repository>& repositories,
                      const std::unordered_map<RepositoryID, RepositoryActivity>& activity,
                      int runningThreads) {
    QuitWaitContent content{
        .title = QStringLiteral("Quitting Stowlark"),
        .heading = QStringLiteral("Stowlark quits once its work has stopped."),
        .lines = {},
    };
    for (const auto& repository : repositories) {
        if (const auto found = activity.find(repository.id); found != activity.end()) {
            content.lines << stoppingLine(found->second, repository.name);
        }
    }
    // Each run has a thread of its own; more threads are work of other kinds (a restore, a
    // destination being set up, a refresh).
    if (runningThreads > content.lines.size()) {
        content.lines << (content.lines.isEmpty()
                              ? QStringLiteral("Waiting for the work in progress to end…")
                              : QStringLiteral("Waiting for other work to end…"));
    }
    return content;
}

} // namespace stowlark
