#include "core/history/HistoryStore.hpp"
#include "core/system/Clock.hpp"
#include "platform/network/NetworkStateProviding.hpp"
#include "proof/verification/VerificationService.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace stowlark {

std::string VerificationService::Policy::readDataSubset() const {
    const double clamped = std::min(std::max(dataPercentage, 0.1), 100.0);
    const double whole = std::round(clamped);
    std::array<char, 32> text{};
    if (clamped == whole) {
        std::snprintf(text.data(), text.size(), "%.0f%%", whole);
    } else {
        std::snprintf(text.data(), text.size(), "%.1f%%", clamped);
    }
    return text.data();
}

VerificationService::Decision VerificationService::decide(RunKind kind,
                                                          const Repository& repository,
                                                          const Policy& policy) const {
    const bool isDataCheck = kind == RunKind::dataCheck;
    const std::int64_t intervalDays =
        isDataCheck ? policy.dataIntervalDays : policy.structureIntervalDays;
    std::optional<VerificationRecord> last;
    try {
        last = history_->lastVerification(
            isDataCheck ? RunKind::dataCheck : RunKind::structureCheck, repository.id);
    } catch (...) {
        // An unreadable history must not keep a destination from being checked.
        last.reset();
    }
    if (last) {
        const Date due = addingSeconds(last->finishedAt, static_cast<double>(intervalDays) * 86400);
        // A clock that went back, or a check dated in the future, would otherwise hold
        // checks off until that future date.
        if (clock_->now() < due && !(clock_->now() < last->finishedAt)) {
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
