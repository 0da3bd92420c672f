#pragma once

#include "core/history/HistoryRecords.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stowlark {

/// RunVerdict is what a run, check or restore test came to, as every list, label and document
/// of them tells it: it passed, it found a problem, or it ended with no verdict on the data.
enum class RunVerdict {
    passed,
    /// failed: a problem found: damage in the stored data, files that came back wrong, a backup
    /// or a restore that failed.
    failed,
    /// notRun: it could not read the destination (a locked keyring, a wrong password, a disk
    /// not connected), so it says nothing of the data.
    notRun,
    /// stopped: stopped before its end, by the user, by quitting, or (a check or restore test)
    /// by its engine being ended from outside.
    stopped,
    /// inconclusive: a restore test that read the backup but had nothing it could compare.
    inconclusive,
    /// interrupted: the program ended before the run did (killed, crashed, the computer lost
    /// power); neither a success nor a failure.
    interrupted,
};

/// displayName is the verdict's word: "Passed", "Failed", "Did not run", "Stopped",
/// "Inconclusive", "Interrupted".
std::string_view displayName(RunVerdict verdict);

/// isProofKind is whether runs of the kind judge the stored data: checks and restore tests.
bool isProofKind(RunKind kind);

/// verdictOf is what a recorded run came to. A check or restore test is kept as a run of its
/// kind only when it did not come to a verdict on the data: failed, it did not run, unless
/// it was stopped while it ran (see wasStoppedWhileRunning).
RunVerdict verdictOf(const RunRecord& run);
/// wasStoppedWhileRunning is whether a run that failed with the stored error code ran and was
/// stopped, whatever it had read by then: something other than Stowlark ended its engine
/// ("restic_terminated"), or Stowlark stopped it at its time limit ("timed_out").
bool wasStoppedWhileRunning(const std::optional<std::string>& errorCode);
/// verdictOf is what a run of the kind that ended with the outcome came to.
RunVerdict verdictOf(RunKind kind, RunOutcome outcome);
/// verdictOf is what a check that read the repository came to.
RunVerdict verdictOf(const VerificationRecord& check);
/// verdictOf is what a restore test came to: failed only when it read the backup back and
/// found it wrong, or met damage; inconclusive when it compared nothing.
RunVerdict verdictOf(const DrillRecord& drill);
/// drillVerdict is what a restore test with these fields of its record came to (see
/// verdictOf(const DrillRecord&)).
RunVerdict drillVerdict(bool passed, std::int64_t filesMatched, std::int64_t filesMismatched,
                        bool repositoryDamaged);

} // namespace stowlark
