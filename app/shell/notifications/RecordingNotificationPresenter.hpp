#pragma once

#include "app/shell/notifications/NotificationPresenting.hpp"

#include <mutex>
#include <vector>

namespace stowlark {

/// RecordingNotificationPresenter keeps every notification it is handed and shows none; for
/// tests. Any thread may present.
class RecordingNotificationPresenter final : public NotificationPresenting {
public:
    void requestAuthorization() override {}
    void present(const StowlarkNotification& notification) override;

    /// storage is a copy of the notifications handed over so far, in order.
    std::vector<StowlarkNotification> storage() const;

private:
    mutable std::mutex lock_;
    std::vector<StowlarkNotification> storage_;
};

} // namespace stowlark
