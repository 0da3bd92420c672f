/*
 * Stores each presented notification under a mutex and hands out copies, so tests can read what
 * was posted from any thread.
 */
#include "app/shell/notifications/RecordingNotificationPresenter.hpp"

namespace stowlark {

void RecordingNotificationPresenter::present(const StowlarkNotification& notification) {
    const std::lock_guard guard(lock_);
    storage_.push_back(notification);
}

std::vector<StowlarkNotification> RecordingNotificationPresenter::storage() const {
    const std::lock_guard guard(lock_);
    return storage_;
}

} // namespace stowlark
