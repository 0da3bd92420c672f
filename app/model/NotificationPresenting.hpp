#pragma once

#include "proof/notifications/StowlarkNotification.hpp"

#include <mutex>
#include <vector>

namespace stowlark {

/// NotificationPresenting is where the application model hands the notifications it decides
/// to post; the model never talks to the desktop's notification service itself.
class NotificationPresenting {
public:
    virtual ~NotificationPresenting() = default;
    /// requestAuthorization asks once at launch for permission to show notifications.
    virtual void requestAuthorization() = 0;
    /// present shows one notification; it never fails.
    virtual void present(const StowlarkNotification& notification) = 0;
};

/// RecordingNotificationPresenter only keeps what it is handed, in order, for tests.
class RecordingNotificationPresenter final : public NotificationPresenting {
public:
    void requestAuthorization() override {}
    void present(const StowlarkNotification& notification) override {
        std::lock_guard guard(lock_);
        storage_.push_back(notification);
    }
    std::vector<StowlarkNotification> storage() const {
        std::lock_guard guard(lock_);
        return storage_;
    }

private:
    mutable std::mutex lock_;
    std::vector<StowlarkNotification> storage_;
};

} // namespace stowlark
