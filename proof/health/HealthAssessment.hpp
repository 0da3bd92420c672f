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

    /// heldUpBackup is the finding that tells why a backup under way gets nowhere: the
    /// destination cannot be reached or does not answer, or the backup has made no progress
    /// for long. Null when there is none.
    const HealthFinding* heldUpBackup() const {
        for (const auto& finding : findings) {
            if (finding.kind == HealthFinding::Kind::destinationUnreachable ||
                finding.kind == HealthFinding::Kind::backupStalled) {
                return &finding;
            }
        }
        return nullptr;
    }

    bool operator==(const HealthAssessment&) const = default;
};

} // namespace stowlark
