#pragma once

#include "core/history/HistoryOutlines.hpp"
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

/// ProofTimelineRuns are what the timelines take of a window's runs, by destination.
struct ProofTimelineRuns {
    struct Run {
        RunKind kind;
        RunOutcome outcome;
        Date finishedAt;
        std::int64_t bytesAdded;
    };
    std::unordered_map<RepositoryID, std::vector<Run>> byDestination;
};

/// ProofTimelineOutcomes are what the timelines take of each destination's checks and drills
/// in a window.
struct ProofTimelineOutcomes {
    struct OfDestination {
        std::vector<OutcomeOutline> checks;
        std::vector<OutcomeOutline> drills;
    };
    std::unordered_map<RepositoryID, OfDestination> byDestination;
};

/// readProofTimelineRuns reads the runs of the destinations finished at or after since: all of
/// them, or none where the history cannot be read whole.
ProofTimelineRuns readProofTimelineRuns(const HistoryStore& history,
                                        const std::vector<RepositoryID>& destinations, Date since);

/// readProofTimelineOutcomes reads each destination's checks and drills finished at or after
/// since; a destination's checks or drills that cannot be read count as none.
ProofTimelineOutcomes readProofTimelineOutcomes(const HistoryStore& history,
                                                const std::vector<RepositoryID>& destinations,
                                                Date since);

/// layOutProofTimelines lays the runs and outcomes read over the dayCount days that end with
/// now's day. The two are read apart so that they can be read at once, through two
/// connections.
ProofTimelines layOutProofTimelines(const ProofTimelineRuns& runs,
                                    const ProofTimelineOutcomes& outcomes,
                                    const std::vector<RepositoryID>& destinations,
                                    std::int64_t dayCount, const Calendar& calendar, Date now);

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
