#pragma once

#include <optional>
#include <string>

namespace stowlark {

/// activePowerProfile is power-profiles-daemon's active profile ("power-saver", "balanced",
/// "performance") as the daemon on the D-Bus at `busAddress` (empty: the system bus) reports
/// it; none when no daemon answers. The daemon is never started for the question.
std::optional<std::string> activePowerProfile(const std::string& busAddress);

} // namespace stowlark
