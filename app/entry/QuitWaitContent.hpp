#pragma once

#include "core/history/ActivitySentences.hpp"
#include "core/model/Repository.hpp"

#include <QString>
#include <QStringList>
#include <unordered_map>
#include <vector>

namespace stowlark {

/// QuitWaitContent is what the window shown while Quit waits for the work to stop says: what
/// it waits for, one line for each destination's run being stopped and one for any other
/// work still running.
struct QuitWaitContent {
    QString title;
    QString heading;
    QStringList lines;

    /// make tells the runs of the destinations, in their order, and the other work when more
    /// threads run than those runs.
    static QuitWaitContent
    make(const std::vector<Repository>& repositories,
         const std::unordered_map<RepositoryID, RepositoryActivity>& activity, int runningThreads);
};

} // namespace stowlark
