#include "orchestration/scheduling/RetryWait.hpp"

#include "core/model/StowlarkError.hpp"

namespace stowlark {

bool failedLastingly(const RunRecord& run) {
    if (run.outcome != RunOutcome::failed || !run.errorCode) {
        return false;
    }
    const auto error =
        StowlarkError::ofStoredCode(*run.errorCode, run.errorSentence().value_or(""));
    return error && !error->isTransient() && !error->is<StowlarkError::Canceled>();
}

bool mendedSince(std::optional<Date> mendedAt, Date failedAt) {
    return mendedAt && *mendedAt > failedAt;
}

std::optional<Date> retryAfter(std::optional<Date> failedAt, Date now, double delay) {
    if (!failedAt || now < *failedAt) {
        return std::nullopt;
    }
    const Date retry = addingSeconds(*failedAt, delay);
    return now < retry ? std::optional(retry) : std::nullopt;
}

} // namespace stowlark
