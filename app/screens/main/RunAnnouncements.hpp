#pragma once

#include "app/model/AppModelState.hpp"

#include <QString>
#include <unordered_map>
#include <vector>

namespace stowlark {

/// RunningActivities is what each busy destination was doing, as the last state published it.
using RunningActivities = std::unordered_map<RepositoryID, RepositoryActivity>;

/// runAnnouncements are the sentences a screen reader is told between two published states:
/// one when a backup, check or restore test starts on a destination, one when Stop is asked
/// for a backup, and one when it ends (its outcome, or the error that failed it). Progress
/// within a run tells nothing.
std::vector<QString> runAnnouncements(const RunningActivities& before, const AppModelState& after);

} // namespace stowlark
