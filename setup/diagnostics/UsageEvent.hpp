#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/model/RawValue.hpp"

#include <string_view>

namespace stowlark {

/// UsageEvent is one kind of thing the usage counts tally; stored as its case name.
enum class UsageEvent {
    backupCompleted,
    backupFailed,
    restorePerformed,
    snapshotBrowsed,
    verificationRun,
    drillRun,
    proofExported,
    diagnosticsExported,
    destinationAdded,
    recoverySheetPrinted,
    onboardingCompleted,
};

/// rawValue is the event's case name, such as "drillRun".
std::string_view rawValue(UsageEvent event);

template <> std::optional<UsageEvent> fromRawValue<UsageEvent>(std::string_view text);
template <> std::span<const UsageEvent> allCases<UsageEvent>();

void to_json(Json& out, UsageEvent event);
void from_json(const Json& in, UsageEvent& event);

} // namespace stowlark
