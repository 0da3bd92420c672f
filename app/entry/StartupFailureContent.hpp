#pragma once

#include <QString>

namespace stowlark {

/// StartupFailureContent is what a window shows in place of its content while there is no
/// application model: before start-up has finished, or for good when the model could not be
/// built. An empty failure is the first case.
struct StartupFailureContent {
    QString symbol;
    QString title;
    QString message;

    /// mainWindow is the main window's failure screen.
    static StartupFailureContent mainWindow(const QString& startupFailure);
    /// settingsWindow is the settings window's not-ready screen.
    static StartupFailureContent settingsWindow(const QString& startupFailure);
};

} // namespace stowlark
