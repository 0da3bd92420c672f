#pragma once

#include "proof/notifications/StowlarkNotification.hpp"

namespace stowlark {

/// NotificationPresenting is how the application shows notifications: it asks once for
/// permission and hands over each notification that the notification policy posts.
class NotificationPresenting {
public:
    virtual ~NotificationPresenting() = default;

    /// requestAuthorization asks for permission to show notifications. Never fails.
    virtual void requestAuthorization() = 0;

    /// present shows one notification; a later one with the same id takes its place. Never
    /// fails.
    virtual void present(const StowlarkNotification& notification) = 0;
};

} // namespace stowlark
