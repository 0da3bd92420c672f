#pragma once

#include "core/history/HistoryRecords.hpp"

#include <string_view>

namespace stowlark {

/// RunVerdict is what a run, check or restore test came to, as every list, label and document
/// of them tells it: it passed, it found a problem, or it ended with no verdict on the data.
enum class RunVerdict {
    passed,
    /// failed: a problem found: damage in the stored data, files that came back wrong, a backup
    /// or a restore that failed.
    failed,
    /// notRun: it could not read the destination (a locked keyring, a wrong password, a killed
    /// engine, a disk not connected), so it says nothing of the data.
    notRun,
    /// stopped: stopped before its end, by the user or by quitting.
    stopped,
    /// inconclusive: a restore test that read the backup but had nothing it could compare.
    inconclusive,
};

/// displayName is the verdict's word: "Passed", "Failed", "Did not run", "Stopped",
/// "Inconclusive".
std::string_view displayName(RunVerdict verdict);

/// isProofKind is whether runs of the kind judge the stored data: checks and restore tests.
bool isProofKind(RunKind kind);

/// verdictOf is what a recorded run came to. A check or restore test is kept as a run of its
/// kind only when it could not read the destination: failed, it did not run.
RunVerdict verdictOf(const RunRecord& run);
/// verdictOf is what a run of the kind that ended with the outcome came to.
RunVerdict verdictOf(RunKind kind, RunOutcome outcome);
/// verdictOf is what a check that read the repository came to.
RunVerdict verdictOf(const VerificationRecord& check);
/// verdictOf is what a restore test came to: failed only when it read the backup back and
/// found it wrong, or met damage; inconclusive when it compared nothing.
RunVerdict verdictOf(const DrillRecord& drill);

} // namespace stowlark
