#include "core/history/HistoryStore.hpp"
#include "core/system/Clock.hpp"
#include "orchestration/scheduling/RetryWait.hpp"
#include "platform/network/NetworkStateProviding.hpp"
#include "proof/verification/ProofNotRun.hpp"
#include "proof/verification/VerificationService.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace stowlark {

std::string VerificationService::Policy::readDataSubset() const {
    const double clamped = std::min(std::max(dataPercentage, 0.1), 100.0);
    const double whole = std::round(clamped);
    // fmt ignores the locale: the C library's formatting writes "7,5%" under a German locale,
    // which restic refuses.
    return clamped == whole ? fmt::format("{:.0f}%", whole) : fmt::format("{:.1f}%", clamped);
}

VerificationService::Decision VerificationService::decide(RunKind kind,
                                                          const Repository& repository,
                                                          const Policy& policy,
                                                          std::optional<Date> mendedAt) const {
    const bool isDataCheck = kind == RunKind::dataCheck;
    const std::int64_t intervalDays =
        isDataCheck ? policy.dataIntervalDays : policy.structureIntervalDays;
    const RunKind checkKind = isDataCheck ? RunKind::dataCheck : RunKind::structureCheck;
    // Read as of now: a check dated ahead of the clock (set back since it was written) would
    // otherwise stay the last one, and each check after it would be followed by another.
    const Date now = clock_->now();
    std::optional<VerificationRecord> last;
    std::optional<RunRecord> notRun;
    try {
        last = history_->lastVerification(checkKind, repository.id, now);
        notRun = history_->lastRun(checkKind, repository.id, now);
    } catch (...) {
        // An unreadable history must not keep a destination from being checked.
        last.reset();
        notRun.reset();
    }
    if (notRun && notRun->outcome == RunOutcome::failed &&
        !mendedSince(mendedAt, notRun->finishedAt)) {
        if (const auto retry = retryAfterNotRun(
                notRun->finishedAt, last ? std::optional(last->finishedAt) : std::nullopt, now)) {
            return Decision::notDue(*retry);
        }
    }
    if (last) {
        const Date due = addingSeconds(last->finishedAt, static_cast<double>(intervalDays) * 86400);
        if (now < due) {
            return Decision::notDue(due);
        }
    }
    if (isDataCheck && policy.deferDataCheckOnExpensiveNetworks &&
        repository.backend.isNetworked() && network_->isExpensive()) {
        return Decision::deferredOnExpensiveNetwork();
    }
    return Decision::run();
}

} // namespace stowlark
