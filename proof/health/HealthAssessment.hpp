#pragma once

#include "core/system/Date.hpp"
#include "proof/health/HealthFinding.hpp"
#include "proof/health/HealthState.hpp"

#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// HealthAssessment is the health monitor's verdict on one destination.
struct HealthAssessment {
    /// state is the highest severity among the findings; healthy without any.
    HealthState state = HealthState::healthy;
    /// headline sums the assessment up in one sentence.
    std::string headline;
    /// findings are the most severe first; equal severities keep the order they were found in.
    std::vector<HealthFinding> findings;
    std::optional<Date> lastSuccessfulBackup;
    /// lastVerification is the later finish of the last structure and data checks, passed or not.
    std::optional<Date> lastVerification;
    /// lastDrill is the finish of the last restore drill, passed or not.
    std::optional<Date> lastDrill;

    bool isHealthy() const { return state == HealthState::healthy; }

    /// heldUpBackup is the first finding that tells why a backup under way gets nowhere
    /// (HealthFinding::holdsUpABackup); null when there is none.
    const HealthFinding* heldUpBackup() const {
        for (const auto& finding : findings) {
            if (finding.holdsUpABackup()) {
                return &finding;
            }
        }
        return nullptr;
    }

    bool operator==(const HealthAssessment&) const = default;
};

} // namespace stowlark
