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

    explicit HealthMonitor(std::shared_ptr<ClockProviding> clock);

    /// assess judges the inputs; it never fails.
    HealthAssessment assess(const HealthInputs& inputs) const;

private:
    std::shared_ptr<ClockProviding> clock_;
};

} // namespace stowlark
