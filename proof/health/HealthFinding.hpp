#pragma once

#include "core/model/RawValue.hpp"
#include "proof/health/HealthState.hpp"

#include <string>
#include <string_view>

namespace stowlark {

/// HealthFinding is one problem of one destination: what is wrong, how serious it is, and
/// what the user can do about it.
struct HealthFinding {
    /// Kind names the kinds of finding; the notification policy acts only on those up to
    /// and including destinationFull, so the order matters.
    enum class Kind {
        staleBackup,
        neverBackedUp,
        backupFailing,
        backupOmittedFiles,
        backupIsEmpty,
        backupNotFromSnapshot,
        verificationOverdue,
        verificationFailed,
        drillOverdue,
        drillFailed,
        drillInconclusive,
        destinationUnreachable,
        destinationSynced,
        destinationLow,
        destinationFull,
        paused,
        /// checkCouldNotRun: the newest check could not read the repository at all (a wrong
        /// password, no repository there, out of reach), which says nothing of its data.
        checkCouldNotRun,
        /// keptForRestoring: no source set of this computer lists the destination, so nothing
        /// is backed up into it; it is judged only on what it holds. Healthy in itself.
        keptForRestoring,
        /// passwordMissing: no password is saved for a destination that has backed up
        /// before, so nothing runs there until one is entered.
        passwordMissing,
        /// backupStalled: the backup under way has reported no progress for long.
        backupStalled,
    };

    Kind kind = Kind::staleBackup;
    HealthState severity = HealthState::attention;
    /// message states the problem in whole sentences, destination names in curly quotes.
    std::string message;
    std::string suggestion;

    /// id is the kind's raw value, so two findings of one kind share it.
    std::string_view id() const;

    /// holdsUpABackup is whether the finding tells why a backup under way gets nowhere: the
    /// destination cannot be reached or does not answer, or the backup has made no progress
    /// for long.
    bool holdsUpABackup() const {
        return kind == Kind::destinationUnreachable || kind == Kind::backupStalled;
    }

    bool operator==(const HealthFinding&) const = default;
};

/// rawValue is the kind's case name, such as "verificationFailed".
std::string_view rawValue(HealthFinding::Kind kind);

template <>
std::optional<HealthFinding::Kind> fromRawValue<HealthFinding::Kind>(std::string_view text);

/// allCases<HealthFinding::Kind> lists the 21 kinds in declaration order.
template <> std::span<const HealthFinding::Kind> allCases<HealthFinding::Kind>();

} // namespace stowlark
