#pragma once

#include "orchestration/scheduling/QuietHours.hpp"

#include <optional>

namespace stowlark {

/// RunConditions are the circumstances under which an automatic backup may start.
struct RunConditions {
    /// quietHours, when present, is a daily window in which backups wait.
    std::optional<QuietHours> quietHours;
    /// minimumBatteryFraction (0 to 1): on battery power, backups wait while the charge is
    /// below it.
    double minimumBatteryFraction = 0;
    /// allowsExpensiveNetworks lets a networked destination be backed up over a metered path.
    bool allowsExpensiveNetworks = false;
    /// allowsConstrainedNetworks does the same for a path in a low-data mode.
    bool allowsConstrainedNetworks = false;

    bool operator==(const RunConditions&) const = default;
};

} // namespace stowlark
