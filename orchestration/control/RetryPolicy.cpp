#include "orchestration/control/RetryPolicy.hpp"

#include <cmath>

namespace stowlark {

RetryPolicy::Verdict RetryPolicy::verdict(const StowlarkError& error, std::int64_t attempt,
                                          double randomFraction) const {
    if (error.is<StowlarkError::Canceled>()) {
        return Verdict::giveUp(GiveUpReason::canceled());
    }
    if (!error.isTransient()) {
        return Verdict::giveUp(GiveUpReason::permanent());
    }
    if (attempt >= maximumAttempts) {
        return Verdict::giveUp(GiveUpReason::attemptsExhausted(attempt));
    }
    return Verdict::retry(delay(attempt, randomFraction));
}

double RetryPolicy::delay(std::int64_t attempt, double randomFraction) const {
    // Compared before subtracting, so that the lowest attempt number cannot overflow.
    const double exponent = attempt > 1 ? static_cast<double>(attempt - 1) : 0.0;
    const double base = initialDelay * std::pow(multiplier, exponent);
    const double capped = maximumDelay < base ? maximumDelay : base;
    const double pause = capped + (2 * randomFraction - 1) * (jitterFraction * capped);
    // Written so that a pause that is not a number also becomes one second.
    return pause > 1.0 ? pause : 1.0;
}

} // namespace stowlark
