#pragma once

#include "core/history/HistoryRecords.hpp"
#include "core/system/Date.hpp"

#include <optional>

namespace stowlark {

/// lastingFailureRetryDelay is how long the schedule leaves a destination alone after a
/// failure that trying again cannot mend (a refused sign-in, an unknown host key, a wrong
/// password), unless something that could mend it changes first: each try costs the user a
/// failed sign-in on the server, and a server that counts them bans the user.
inline constexpr double lastingFailureRetryDelay = 3600;

/// failedLastingly is whether a stored run failed for a reason that trying again cannot mend:
/// failed, not stopped, with the code of an error that is not transient. A code no error has
/// (written by another version) is not such a failure: its runs keep the schedule they had.
bool failedLastingly(const RunRecord& run);

/// mendedSince is whether something that could mend a failure at failedAt changed after it.
/// A change at that very instant counts as before it: the try it let go may fail then.
bool mendedSince(std::optional<Date> mendedAt, Date failedAt);

/// retryAfter is when work that failed at failedAt may be tried again, delay seconds later:
/// absent without such a failure, when the failure is dated in the future (a clock set back),
/// and once that moment has come.
std::optional<Date> retryAfter(std::optional<Date> failedAt, Date now, double delay);

} // namespace stowlark
