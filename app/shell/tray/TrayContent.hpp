#pragma once

#include "core/system/Date.hpp"
#include "proof/health/HealthState.hpp"

#include <optional>
#include <string>
#include <vector>

namespace stowlark {

class AppModel;
class Calendar;

/// TrayCommand is what choosing an entry of the tray's menu does.
enum class TrayCommand {
    none,
    backUpNow,
    stopBackup,
    pauseAnHour,
    pauseUntilTomorrow,
    resume,
    openApp,
    quit,
};

/// TrayEntry is one line of the tray's menu: a status line, a separator, a command or a
/// submenu. Each is enabled by its own flag alone. No entry shows a keyboard shortcut: keys
/// reach a tray's menu only while it is open, where they would do something else than in
/// the window.
struct TrayEntry {
    enum class Kind { text, separator, command, submenu };

    Kind kind = Kind::text;
    std::string title;
    TrayCommand command = TrayCommand::none;
    bool enabled = false;
    std::vector<TrayEntry> submenu;

    bool operator==(const TrayEntry&) const = default;
};

/// TrayInputs is what the tray item reads of the application model.
struct TrayInputs {
    /// overallState is none until the model has read the history: nothing is known then.
    std::optional<HealthState> overallState = HealthState::healthy;
    std::string statusHeadline;
    std::optional<Date> lastBackupDate;
    bool isPaused = false;
    bool isBackingUp = false;
    /// isStopping: every backup in flight is being stopped, so Stop is not offered again.
    bool isStopping = false;

    /// read takes the inputs from the model's current state.
    static TrayInputs read(const AppModel& model);
};

/// TrayContent is everything the tray item shows for one state of the model: its icon,
/// tooltip, accessible texts and menu.
struct TrayContent {
    /// symbol is the system symbol of the overall health, drawn in the tray's colour.
    std::string symbol;
    std::string label;
    /// iconDescription describes the icon for assistive technology.
    std::string iconDescription;
    std::string toolTip;
    std::string accessibleName;
    std::string accessibleValue;
    /// spokenStatus is what a screen reader is told as the menu opens: its status lines whole,
    /// which the keyboard cannot reach, since a menu's keys skip disabled entries.
    std::string spokenStatus;
    std::vector<TrayEntry> menu;

    /// make builds the content; now is the moment the last backup is told relative to.
    static TrayContent make(const TrayInputs& inputs, Date now);

    bool operator==(const TrayContent&) const = default;
};

/// lastBackupLine is the menu's second line: "No backup yet" or "Last backup " and how long
/// ago it finished.
std::string lastBackupLine(const std::optional<Date>& lastBackupDate, Date now);

/// pauseUntilTomorrowMoment is 08:00 of the calendar day after now, or a day from now when the
/// calendar cannot name that moment.
Date pauseUntilTomorrowMoment(Date now, const Calendar& calendar);

/// performTrayCommand carries out the commands that act on the model; openApp and quit belong
/// to the application and are left to the caller.
void performTrayCommand(TrayCommand command, AppModel& model, Date now, const Calendar& calendar);

} // namespace stowlark
