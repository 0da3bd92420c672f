#pragma once

#include "core/system/Clock.hpp"
#include "proof/health/HealthAssessment.hpp"
#include "proof/health/HealthInputs.hpp"

#include <memory>

namespace stowlark {

/// HealthMonitor turns one destination's health inputs into an assessment: findings with
/// their severities, the resulting state and a headline. It keeps nothing between calls and
/// consults only its clock, so it may be used from any thread.
class HealthMonitor {
public:
    /// stalenessWarningThreshold is the age of the last successful backup, in seconds, from
    /// which the destination is at risk (26 hours); stalenessFailureThreshold the age from
    /// which it has failed (72 hours).
    static constexpr double stalenessWarningThreshold = 93600.0;
    static constexpr double stalenessFailureThreshold = 259200.0;
    /// lowSpaceMultiplier scales the expected backup size before it is compared with the
    /// free space.
    static constexpr double lowSpaceMultiplier = 1.2;
    /// stalledBackupThreshold is how long a running backup may report no progress, in seconds,
    /// before it is told as held up: 30 minutes, twice the longest that restic goes quiet on
    /// its own. restic 0.18 retries a request its destination does not answer for about 15
    /// minutes before it gives up (0.14 for about 6); opening a large repository, or sending
    /// one pack over a slow line, takes minutes, not half an hour.
    static constexpr double stalledBackupThreshold = 1800.0;

    explicit HealthMonitor(std::shared_ptr<ClockProviding> clock);

    /// assess judges the inputs; it never fails.
    HealthAssessment assess(const HealthInputs& inputs) const;

private:
    std::shared_ptr<ClockProviding> clock_;
};

} // namespace stowlark
