#pragma once

#include "app/model/AppModelState.hpp"
#include "app/screens/main/RunAnnouncements.hpp"

#include <QString>
#include <unordered_map>
#include <vector>

namespace stowlark {

/// ToldOutcomes is how each destination's last start or run ended, as the last state published
/// it.
using ToldOutcomes = std::unordered_map<RepositoryID, ActivityOutcome>;

/// notStartedAnnouncements are the sentences a screen reader is told when a start the user
/// asked for ran nothing (nothing to back up, a backup kept for restoring, a disk away, no
/// password): one for each destination whose outcome is new, says it did not run, and which
/// was idle before and after. The outcome of a run that ended is told with its end.
std::vector<QString> notStartedAnnouncements(const ToldOutcomes& before,
                                             const RunningActivities& runningBefore,
                                             const AppModelState& after);

} // namespace stowlark
