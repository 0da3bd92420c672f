/*
 * Two pure builders of a window's no-model screen; each uses the failure text as its message, or
 * its own fallback when that text is empty.
 */
#include "app/entry/StartupFailureContent.hpp"

namespace stowlark {

// An empty failure here gives the generic message about reading the application's own settings.
StartupFailureContent StartupFailureContent::mainWindow(const QString& startupFailure) {
    return {
        .symbol = QStringLiteral("exclamationmark.triangle"),
        .title = QStringLiteral("Stowlark could not start"),
        .message = startupFailure.isEmpty()
                       ? QStringLiteral("Something went wrong reading Stowlark's own settings.")
                       : startupFailure,
    };
}

// An empty failure means start-up is still under way, so the message asks the user to reopen the
// window later.
StartupFailureContent StartupFailureContent::settingsWindow(const QString& startupFailure) {
    return {
        .symbol = QStringLiteral("gearshape"),
        .title = QStringLiteral("Settings are not ready yet"),
        .message = startupFailure.isEmpty()
                       ? QStringLiteral("Stowlark is still starting up. Close this window and "
                                        "open it again in a moment.")
                       : startupFailure,
    };
}

} // namespace stowlark
