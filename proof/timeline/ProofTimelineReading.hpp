#pragma once

#include "core/model/Identifiers.hpp"
#include "core/system/Date.hpp"
#include "proof/timeline/ProofTimeline.hpp"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace stowlark {

class Calendar;
class HistoryStore;

/// ProofTimelines are the timelines of some destinations over one window, each destination's
/// own and all of them together.
struct ProofTimelines {
    std::unordered_map<RepositoryID, ProofTimeline> byDestination;
    ProofTimeline overall;
};

/// readProofTimelines reads the runs, checks and drills of the destinations finished at or
/// after since and lays them over the dayCount days that end with now's day, as
/// ProofTimeline::build does with the records read whole: runs of other destinations are left
/// out, and a part of the history that cannot be read counts as empty (all runs, or one
/// destination's checks or drills). It reads only what the timelines take of each row, so
/// that a long history is laid out without a record made of each run.
ProofTimelines readProofTimelines(const HistoryStore& history,
                                  const std::vector<RepositoryID>& destinations, Date since,
                                  std::int64_t dayCount, const Calendar& calendar, Date now);

} // namespace stowlark
