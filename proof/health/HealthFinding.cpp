/*
 * Maps each finding kind to a stable text name and back. rawValue indexes kindNames by the kind's
 * integer value, and allKinds serves the reverse lookup and the list of cases.
 */
#include "proof/health/HealthFinding.hpp"

#include <array>

namespace stowlark {

namespace {

using Kind = HealthFinding::Kind;

constexpr std::array<std::string_view, 20> kindNames{
    "staleBackup",       "neverBackedUp",         "backupFailing",       "backupOmittedFiles",
    "backupIsEmpty",     "backupNotFromSnapshot", "verificationOverdue", "verificationFailed",
    "drillOverdue",      "drillFailed",           "drillInconclusive",   "destinationUnreachable",
    "destinationSynced", "destinationLow",        "destinationFull",     "paused",
    "checkCouldNotRun",  "keptForRestoring",      "passwordMissing",     "backupStalled",
};

// Casting the indices 0 up to the name count to Kind works because the enumerators carry no
// explicit values, so they run consecutively from 0.
constexpr auto allKinds = [] {
    std::array<Kind, kindNames.size()> kinds{};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        kinds[i] = static_cast<Kind>(i);
    }
    return kinds;
}();

// The build fails unless the last kind's index plus one equals the name count. Each name's
// position must still match its kind's declaration order.
static_assert(static_cast<std::size_t>(Kind::backupStalled) + 1 == kindNames.size());

} // namespace

std::string_view HealthFinding::id() const {
    return rawValue(kind);
}

std::string_view rawValue(HealthFinding::Kind kind) {
    return kindNames[static_cast<std::size_t>(kind)];
}

template <>
std::optional<HealthFinding::Kind> fromRawValue<HealthFinding::Kind>(std::string_view text) {
    for (const auto kind : allKinds) {
        if (rawValue(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

template <> std::span<const HealthFinding::Kind> allCases<HealthFinding::Kind>() {
    return allKinds;
}

} // namespace stowlark
