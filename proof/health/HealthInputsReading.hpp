#pragma once

#include "core/history/HistoryStore.hpp"
#include "core/model/Repository.hpp"
#include "proof/health/HealthInputs.hpp"

#include <cstdint>
#include <optional>

namespace stowlark {

/// DestinationConditions are the facts about a destination that its history does not hold,
/// as the caller reads them now.
struct DestinationConditions {
    /// pausedByApplication: the application-wide pause lies in the future.
    bool pausedByApplication = false;
    bool reachable = true;
    /// answers: the destination's folder is not told as hanging: the last read of its free
    /// space came back, or is still under way within the reader's bound.
    bool answers = true;
    /// secondsWithoutProgress is, while a backup runs there, how long it has reported no
    /// progress.
    std::optional<double> secondsWithoutProgress{};
    /// freeBytes is the space left where the destination lives; absent for network kinds or
    /// when it cannot be read.
    std::optional<std::int64_t> freeBytes;
    /// localSnapshotsAvailable: this computer has a way to take local snapshots of the
    /// folders being backed up.
    bool localSnapshotsAvailable = true;
    /// passwordMissing: no password is saved for the destination.
    bool passwordMissing = false;
    /// listedBySourceSet: this computer backs up into the destination, or is to once its
    /// first folders are chosen.
    bool listedBySourceSet = true;
    /// awaitsFolders: this computer is to back up into the destination, but no folder is
    /// chosen for it yet.
    bool awaitsFolders = false;
    /// keyringReadAt: when the keyring last handed over the destination's password to a look
    /// that nobody asked for. A check or restore test that the keyring stopped before then no
    /// longer stands.
    std::optional<Date> keyringReadAt{};
};

/// storedNotRun is a failed check without a damaged pack read as the check that could not run
/// it was, when the error line written with it (or a run of its kind beside it) names an error
/// other than damage: before such checks had runs of their own they were kept as failed checks.
/// The run carries the check's id; absent for every other check.
std::optional<RunRecord> storedNotRun(const HistoryStore& history, const VerificationRecord& check,
                                      const RepositoryID& id);

/// readHealthInputs assembles the health inputs of one destination from its settings, its
/// history and the conditions given. A history query that fails counts as nothing on record
/// (no record, a count of 0); the expected backup size and the lock age are never known here.
HealthInputs readHealthInputs(const Repository& repository, const HistoryStore& history,
                              const DestinationConditions& conditions);

} // namespace stowlark
