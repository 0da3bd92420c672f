#pragma once

#include "proof/health/HealthInputs.hpp"

#include <optional>
#include <string>

namespace stowlark {

/// lockRefusal is the identifier of the newest of a destination's last failed backup, its
/// last check or restore test that could not run and its last restore a lock refused, when a
/// lock that restic counts stale refused it.
std::optional<std::string> lockRefusal(const HealthInputs& inputs);

} // namespace stowlark
