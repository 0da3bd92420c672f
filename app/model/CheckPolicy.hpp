#pragma once

#include "core/model/Repository.hpp"
#include "proof/verification/VerificationService.hpp"

namespace stowlark {

/// checkPolicy is how the model checks a destination, from the destination's own settings:
/// a data check waits on a metered network and has no download limit.
inline VerificationService::Policy checkPolicy(const Repository& repository) {
    return VerificationService::Policy{
        .structureIntervalDays = repository.structureCheckIntervalDays,
        .dataIntervalDays = repository.readDataCheckIntervalDays,
        .dataPercentage = repository.readDataPercentage,
        .deferDataCheckOnExpensiveNetworks = true,
        .downloadLimitKiBps = std::nullopt,
    };
}

} // namespace stowlark
