#pragma once

#include "core/history/HistoryRecords.hpp"
#include "core/system/Date.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace stowlark {

/// lastingFailureRetryDelay is how long the schedule leaves a destination alone after a
/// failure that trying again cannot mend (a refused sign-in, an unknown host key, a wrong
/// password), unless something that mends it is seen first: each try costs the user a failed
/// sign-in on the server, and a server that counts them bans the user.
inline constexpr double lastingFailureRetryDelay = 3600;

/// Mender is a change the application sees that can mend a failure the user must mend.
enum class Mender {
    /// userStart: the user asked for a backup, check or restore test of the destination.
    userStart,
    /// locationChanged: where the destination lies, or how it is reached, changed.
    locationChanged,
    /// diskConnected: the removable disk the destination lies on was connected.
    diskConnected,
    /// spaceFreed: the free space where the destination lies grew markedly.
    spaceFreed,
    /// passwordEntered: a password that opens the destination was saved for it.
    passwordEntered,
    /// keyringReadable: the destination's saved password could be read from the keyring again.
    keyringReadable,
    /// lockRemoved: a stale lock on the destination was removed.
    lockRemoved,
};

/// MendsSeen is when each mender was last seen for one destination.
using MendsSeen = std::map<Mender, Date>;

/// FailureWait is how the schedule waits after a failure: until one of its menders is seen,
/// or, for a failure of unknown cause, a back-off that grows with the failures in a row, as
/// the retries of a transient failure do.
struct FailureWait {
    std::vector<Mender> menders;
    bool backsOff = false;
};

/// failureWait is the one table of the schedule's waits, read by the stored error code of a
/// failed run; none for a run that did not fail, a stop, a transient failure, and a code no
/// error has (written by another version): those runs keep the schedule they had.
std::optional<FailureWait> failureWait(const RunRecord& run);

/// mendedAt is when the newest of the menders that end the wait after the run was seen; none
/// when none was, or the run holds nothing.
std::optional<Date> mendedAt(const RunRecord& run, const MendsSeen& seen);

/// mendedSince is whether something that could mend a failure at failedAt changed after it.
/// A change at that very instant counts as before it: the try it let go may fail then.
bool mendedSince(std::optional<Date> mendedAt, Date failedAt);

/// retryAfter is when work that failed at failedAt may be tried again, delay seconds later:
/// absent without such a failure, when the failure is dated in the future (a clock set back),
/// and once that moment has come.
std::optional<Date> retryAfter(std::optional<Date> failedAt, Date now, double delay);

/// heldUntil is when the schedule may next start work on a destination whose newest run is
/// `run`: an hour after a failure the user must mend unless one of its menders was seen since,
/// a back-off after the `failuresInARow`th failure of unknown cause; none when nothing holds.
std::optional<Date> heldUntil(const RunRecord& run, const MendsSeen& seen,
                              std::int64_t failuresInARow, Date now);

} // namespace stowlark
