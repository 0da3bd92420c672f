/*
 * Turns a failed check or drill into the error type, judges whether it said anything of the stored
 * data, and keeps one that came to no verdict as a run record. asStowlarkError feeds verdictOf and
 * notRunRecord, and retryAfterNotRun spaces out the next automatic attempt.
 */
#include "proof/verification/ProofNotRun.hpp"

#include "core/model/Uuid.hpp"
#include "orchestration/backup/ErrorDescription.hpp"
#include "orchestration/scheduling/RetryWait.hpp"

namespace stowlark {

// Rethrowing is the only way to reach what an exception_ptr holds, so the catches sort it by type.
StowlarkError asStowlarkError(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const StowlarkError& error) {
        return error;
    } catch (const std::exception& error) {
        return StowlarkError::resticFailed(-1, error.what());
    } catch (...) {
        return StowlarkError::resticFailed(-1, "unknown error");
    }
}

bool couldNotRead(const StowlarkError& error) {
    // An allow-list of damage: an error case added later is never taken for it.
    return !error.is<StowlarkError::CorruptedPack>();
}

RunVerdict verdictOf(const StowlarkError& error) {
    if (error.is<StowlarkError::Canceled>() || wasStoppedWhileRunning(std::string(error.code()))) {
        return RunVerdict::stopped;
    }
    return couldNotRead(error) ? RunVerdict::notRun : RunVerdict::failed;
}

std::string_view notRunEnding(RunVerdict verdict) {
    return verdict == RunVerdict::stopped ? "was stopped" : "could not run";
}

RunRecord notRunRecord(RunKind kind, const Repository& repository, Date startedAt, Date finishedAt,
                       const StowlarkError& error) {
    // Only Canceled becomes a canceled run; an error verdictOf calls stopped for other reasons is
    // still kept as failed.
    const bool stopped = error.is<StowlarkError::Canceled>();
    return RunRecord(Uuid::random().uuidString(), repository.id.description(), std::nullopt, kind,
                     stopped ? RunOutcome::canceled : RunOutcome::failed, startedAt, finishedAt,
                     std::nullopt, 0, 0, 0, 0, 0, 0, false, std::string(error.code()),
                     storedErrorDetail(error), 1);
}

std::optional<Date> retryAfterNotRun(std::optional<Date> notRun, std::optional<Date> lastRan,
                                     Date now) {
    // A run at or after the attempt ends the wait: not run at 10:00 and ran at 10:05 gives no
    // retry time.
    if (notRun && lastRan && *lastRan >= *notRun) {
        return std::nullopt;
    }
    return retryAfter(notRun, now, notRunRetryDelay);
}

} // namespace stowlark
