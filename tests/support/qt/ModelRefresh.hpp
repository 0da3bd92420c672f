#pragma once

// Waiting on the GUI thread for the application model's refresh to be published.
#include "app/model/AppModel.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <chrono>
#include <thread>

namespace stowlark::test {

/// waitForRefresh runs the event loop until the model's newest refresh is published, and says
/// whether it was within a minute.
inline bool waitForRefresh(const AppModel& model) {
    return waitFor([&] { return !model.isRefreshing(); });
}

/// waitForHistoryRead runs the event loop until the model has published a refresh that read
/// the history (until then the sections built from it say that it is being read), and says
/// whether it did within a minute.
inline bool waitForHistoryRead(const AppModel& model) {
    return waitFor([&] { return model.state().historyRead; });
}

/// waitForFirstRefresh delivers what the model's own threads hand back until its first refresh
/// is published, and says whether it was within a minute. Nothing else runs: the first tick,
/// which follows the refresh, waits for the test's own turn of the event loop. A refresh asked
/// for during the first (by the model's own start, finding a password missing) may still be
/// reading: it is not waited for, since the tick would be delivered with it.
inline bool waitForFirstRefresh(AppModel& model) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!model.state().historyRead && std::chrono::steady_clock::now() < deadline) {
        // Calls posted while these are delivered (the tick) are left for the next turn.
        QCoreApplication::sendPostedEvents(&model, QEvent::MetaCall);
        if (!model.state().historyRead) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return model.state().historyRead;
}

/// refreshAndWait refreshes the model and waits until that refresh is published.
inline bool refreshAndWait(AppModel& model) {
    model.refresh();
    return waitForRefresh(model);
}

} // namespace stowlark::test
