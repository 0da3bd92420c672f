/*
 * Maps each UsageEvent to its case name and back, for storage and JSON. rawValue is one switch.
 * The events array lists every case in declaration order and serves both allCases and the reverse
 * lookup. A new case must therefore be added to the enum, the switch and the array. from_json
 * throws DecodingError for text that matches no case.
 */
#include "setup/diagnostics/UsageEvent.hpp"

#include <array>

namespace stowlark {

namespace {

// Declaration order; allCases hands out this order, and fromRawValue searches it.
constexpr std::array events = {
    UsageEvent::backupCompleted,      UsageEvent::backupFailed,        UsageEvent::restorePerformed,
    UsageEvent::snapshotBrowsed,      UsageEvent::verificationRun,     UsageEvent::drillRun,
    UsageEvent::proofExported,        UsageEvent::diagnosticsExported, UsageEvent::destinationAdded,
    UsageEvent::recoverySheetPrinted, UsageEvent::onboardingCompleted,
};

} // namespace

std::string_view rawValue(UsageEvent event) {
    switch (event) {
    case UsageEvent::backupCompleted:
        return "backupCompleted";
    case UsageEvent::backupFailed:
        return "backupFailed";
    case UsageEvent::restorePerformed:
        return "restorePerformed";
    case UsageEvent::snapshotBrowsed:
        return "snapshotBrowsed";
    case UsageEvent::verificationRun:
        return "verificationRun";
    case UsageEvent::drillRun:
        return "drillRun";
    case UsageEvent::proofExported:
        return "proofExported";
    case UsageEvent::diagnosticsExported:
        return "diagnosticsExported";
    case UsageEvent::destinationAdded:
        return "destinationAdded";
    case UsageEvent::recoverySheetPrinted:
        return "recoverySheetPrinted";
    case UsageEvent::onboardingCompleted:
        return "onboardingCompleted";
    }
    // Reached only for a value outside the listed cases; the empty view matches no event's name.
    return {};
}

template <> std::optional<UsageEvent> fromRawValue<UsageEvent>(std::string_view text) {
    // Linear search over the eleven names; the first exact match wins, and case differences do not
    // match.
    for (const auto event : events) {
        if (rawValue(event) == text) {
            return event;
        }
    }
    return std::nullopt;
}

template <> std::span<const UsageEvent> allCases<UsageEvent>() {
    // The span views the namespace-scope array, so it stays valid for the whole program.
    return events;
}

void to_json(Json& out, UsageEvent event) {
    out = std::string(rawValue(event));
}

void from_json(const Json& in, UsageEvent& event) {
    const auto text = json::string(in);
    const auto found = fromRawValue<UsageEvent>(text);
    if (!found) {
        // The offending text is quoted in the message, which helps trace a corrupted stored value.
        throw DecodingError(DecodingError::Kind::dataCorrupted,
                            "Cannot initialize UsageEvent from invalid String value " + text);
    }
    event = *found;
}

} // namespace stowlark
