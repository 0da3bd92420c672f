#include "proof/scheduling/DrillSchedule.hpp"

#include "proof/verification/ProofNotRun.hpp"

#include <algorithm>

namespace stowlark {

DrillSchedule::Decision DrillSchedule::decide(std::optional<Date> lastDrill,
                                              std::int64_t intervalDays, Date now,
                                              std::optional<Date> lastNotRun) {
    if (const auto retry = retryAfterNotRun(lastNotRun, lastDrill, now)) {
        return Decision::notDue(*retry);
    }
    if (!lastDrill || now < *lastDrill) {
        return Decision::run();
    }
    const auto days = std::max<std::int64_t>(intervalDays, 1);
    // An elapsed interval, not calendar days: the health monitor counts overdue drills from
    // the same moment. A huge interval stops at the latest Date instead of overflowing.
    const Date nextDue = addingSeconds(*lastDrill, static_cast<double>(days) * 86400);
    if (now < nextDue) {
        return Decision::notDue(nextDue);
    }
    return Decision::run();
}

} // namespace stowlark
