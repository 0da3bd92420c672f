/*
 * Maps stored runs, checks and restore tests to the verdict that lists show, and names each
 * verdict. A run record first goes through the proof-kind rule for an engine that was ended from
 * outside or timed out, then through verdictOf(kind, outcome). A check turns on passed alone, and
 * a drill on drillVerdict's counts.
 */
#include "core/history/RunVerdict.hpp"

#include "core/model/StowlarkError.hpp"

namespace stowlark {

std::string_view displayName(RunVerdict verdict) {
    switch (verdict) {
    case RunVerdict::passed:
        return "Passed";
    case RunVerdict::failed:
        return "Failed";
    case RunVerdict::notRun:
        return "Did not run";
    case RunVerdict::stopped:
        return "Stopped";
    case RunVerdict::inconclusive:
        return "Inconclusive";
    case RunVerdict::interrupted:
        return "Interrupted";
    }
    // Reached only for a value outside the enum's cases, which yields an empty name.
    return {};
}

bool isProofKind(RunKind kind) {
    return kind == RunKind::structureCheck || kind == RunKind::dataCheck ||
           kind == RunKind::restoreDrill;
}

RunVerdict verdictOf(const RunRecord& run) {
    // Example: a data check with outcome failed and the resticTerminated code would be notRun by
    // kind and outcome alone, but it is stopped here; a backup with that code stays failed.
    if (isProofKind(run.kind) && run.outcome == RunOutcome::failed &&
        wasStoppedWhileRunning(run.errorCode)) {
        return RunVerdict::stopped;
    }
    return verdictOf(run.kind, run.outcome);
}

bool wasStoppedWhileRunning(const std::optional<std::string>& errorCode) {
    // The codes come from errors built with argument 0, so only the code text is compared; an
    // absent code matches neither.
    return errorCode == StowlarkError::resticTerminated(0).code() ||
           errorCode == StowlarkError::timedOut(0).code();
}

RunVerdict verdictOf(RunKind kind, RunOutcome outcome) {
    if (isSuccess(outcome)) {
        return RunVerdict::passed;
    }
    if (outcome == RunOutcome::canceled) {
        return RunVerdict::stopped;
    }
    if (outcome == RunOutcome::interrupted) {
        return RunVerdict::interrupted;
    }
    // Any other unsuccessful outcome: a failed check or drill did not run, while a failed backup
    // or restore failed.
    return isProofKind(kind) ? RunVerdict::notRun : RunVerdict::failed;
}

RunVerdict verdictOf(const VerificationRecord& check) {
    return check.passed ? RunVerdict::passed : RunVerdict::failed;
}

RunVerdict verdictOf(const DrillRecord& drill) {
    return drillVerdict(drill.passed, drill.filesMatched, drill.filesMismatched,
                        drill.repositoryDamaged);
}

RunVerdict drillVerdict(bool passed, std::int64_t filesMatched, std::int64_t filesMismatched,
                        bool repositoryDamaged) {
    if (passed) {
        return RunVerdict::passed;
    }
    // Any file compared, or damage met, makes a test that did not pass a failure; 0 matched, 0
    // mismatched and no damage gives inconclusive.
    if (filesMismatched != 0 || filesMatched != 0 || repositoryDamaged) {
        return RunVerdict::failed;
    }
    return RunVerdict::inconclusive;
}

} // namespace stowlark
