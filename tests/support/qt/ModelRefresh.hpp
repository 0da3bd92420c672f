#pragma once

// Waiting on the GUI thread for the application model's refresh to be published.
#include "app/model/AppModel.hpp"
#include "tests/support/qt/WaitFor.hpp"

namespace stowlark::test {

/// waitForRefresh runs the event loop until the model's newest refresh is published, and says
/// whether it was within a minute.
inline bool waitForRefresh(const AppModel& model) {
    return waitFor([&] { return !model.isRefreshing(); });
}

/// refreshAndWait refreshes the model and waits until that refresh is published.
inline bool refreshAndWait(AppModel& model) {
    model.refresh();
    return waitForRefresh(model);
}

} // namespace stowlark::test
