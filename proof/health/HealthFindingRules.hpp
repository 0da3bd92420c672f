#pragma once

#include "core/system/Clock.hpp"
#include "proof/health/HealthFinding.hpp"
#include "proof/health/HealthInputs.hpp"

#include <vector>

namespace stowlark {

/// healthFindings judges one destination's inputs by the ten groups of rules (backup history,
/// reachability, cloud sync, empty backup, snapshot use, free space, verification with the
/// restores that met damaged data, restore drills, lock, pause) and answers the findings in that
/// order, unsorted. Each rule that needs the time reads the clock.
std::vector<HealthFinding> healthFindings(const HealthInputs& inputs, const ClockProviding& clock);

/// savedPasswordRefused is whether the findings tell that the saved password does not open the
/// destination: the backups failing in a row, or a check or drill that could not run since the
/// last that did, last met a wrong password.
bool savedPasswordRefused(const HealthInputs& inputs);

/// damageFoundSince is when the first of the failures on record that saw damage found it
/// (a check, a restore test, a restore), absent when none has been seen or a read of all the
/// stored data passed since. A deep check reads all of the data while damage stands.
std::optional<Date> damageFoundSince(const HealthInputs& inputs, const ClockProviding& clock);

} // namespace stowlark
