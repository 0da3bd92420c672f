/*
 * Maps each notification kind to and from its case name, and builds the key that identifies one
 * kind of notification about a destination or about the application. allKinds is the list that
 * both fromRawValue and allCases walk, so a kind must appear in it to be read back from text.
 */
#include "proof/notifications/StowlarkNotification.hpp"

#include <array>

namespace stowlark {

namespace {

using Kind = StowlarkNotification::Kind;

// Kept in declaration order, as allCases promises; fromRawValue returns the first kind here whose
// raw value matches.
constexpr std::array allKinds{Kind::firstFailure, Kind::staleBackup,     Kind::verificationFailed,
                              Kind::drillFailed,  Kind::destinationFull, Kind::omittedFiles,
                              Kind::keepsRunning};

} // namespace

std::string StowlarkNotification::id() const {
    return notificationKey(kind, repositoryID);
}

std::string_view rawValue(StowlarkNotification::Kind kind) {
    switch (kind) {
    case Kind::firstFailure:
        return "firstFailure";
    case Kind::staleBackup:
        return "staleBackup";
    case Kind::verificationFailed:
        return "verificationFailed";
    case Kind::drillFailed:
        return "drillFailed";
    case Kind::destinationFull:
        return "destinationFull";
    case Kind::omittedFiles:
        return "omittedFiles";
    case Kind::keepsRunning:
        return "keepsRunning";
    }
    // Reached only for a value outside the declared enumerators, since every case above returns.
    return {};
}

template <>
std::optional<StowlarkNotification::Kind>
fromRawValue<StowlarkNotification::Kind>(std::string_view text) {
    // Linear search over the seven kinds; the text must equal the case name exactly, so
    // "FirstFailure" yields nullopt.
    for (const auto kind : allKinds) {
        if (rawValue(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

template <> std::span<const StowlarkNotification::Kind> allCases<StowlarkNotification::Kind>() {
    return allKinds;
}

std::string notificationKey(StowlarkNotification::Kind kind,
                            const std::optional<RepositoryID>& repository) {
    // For example, staleBackup with no repository gives "staleBackup-app"; with one, the kind's
    // name, "-" and the ID's description.
    return std::string(rawValue(kind)) + "-" + (repository ? repository->description() : "app");
}

} // namespace stowlark
