#pragma once

#include "core/history/HistoryRecords.hpp"
#include "core/history/RunVerdict.hpp"
#include "core/model/Repository.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/system/Date.hpp"

#include <exception>
#include <optional>
#include <string_view>

namespace stowlark {

/// asStowlarkError is a check's or drill's failure as the error type; anything else (a
/// file-system error, a cancellation) becomes resticFailed with its own description.
StowlarkError asStowlarkError(const std::exception_ptr& failure);

/// couldNotRead is whether the error leaves the stored data unjudged: everything but damage
/// that restic, having read the repository to its end, reported in its data or structure. A
/// wrong password, a locked keyring, no repository there, out of reach, a refusal, a lock, a
/// time-out, restic missing, stopped or killed, an error of Stowlark's own before restic read
/// anything: none of these says anything of the stored data.
bool couldNotRead(const StowlarkError& error);

/// verdictOf is what a check or drill that the error ended came to: stopped for a stop, an
/// engine ended from outside or a time limit reached (see wasStoppedWhileRunning), failed for
/// damage, else it did not run.
RunVerdict verdictOf(const StowlarkError& error);

/// notRunEnding is how a sentence tells of a check or drill that came to no verdict on the
/// data, by its verdict: "was stopped" for one stopped, else "could not run".
std::string_view notRunEnding(RunVerdict verdict);

/// notRunRecord is how a check or drill of the kind that could not read the repository is
/// kept: a run of that kind, failed (stopped, for a stop), with the error's code and its
/// sentence, the structural description in brackets after it. No check or drill record is
/// written for it, which every reader would take for one that judged the data.
RunRecord notRunRecord(RunKind kind, const Repository& repository, Date startedAt, Date finishedAt,
                       const StowlarkError& error);

/// notRunRetryDelay is how long after a check or drill that could not run the next automatic
/// one waits, so that a wrong password or a missing disk is not tried at every tick.
inline constexpr double notRunRetryDelay = 3600;

/// retryAfterNotRun is when the next automatic run is due after one that could not run at
/// notRun, later than the last that ran; absent once that moment has come, or when there is
/// no such attempt.
std::optional<Date> retryAfterNotRun(std::optional<Date> notRun, std::optional<Date> lastRan,
                                     Date now);

} // namespace stowlark
