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

std::optional<Date> retryAfter(std::optional<Date> failedAt, std::optional<Date> mendedAt, Date now,
                               double delay) {
    if (!failedAt || (mendedAt && *mendedAt >= *failedAt) || now < *failedAt) {
        return std::nullopt;
    }
    const Date retry = addingSeconds(*failedAt, delay);
    return now < retry ? std::optional(retry) : std::nullopt;
}

} // namespace stowlark
