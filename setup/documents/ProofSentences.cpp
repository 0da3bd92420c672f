// The plain-English sentences of the proof report's entries. Counts are plain decimal digits
// whatever the locale; dates and byte counts follow the user's locale.
#include "setup/documents/ProofReport.hpp"

#include "core/history/ActivitySentences.hpp"
#include "core/history/InterruptedRuns.hpp"
#include "core/text/Counted.hpp"
#include "orchestration/progress/ProgressFormatter.hpp"
#include "proof/verification/ProofNotRun.hpp"
#include "setup/documents/DocumentDates.hpp"

#include <cctype>

namespace stowlark::ProofReport {

namespace {

std::string count(std::int64_t number) {
    return std::to_string(number);
}

/// textOr is a recorded text, or the fallback when nothing (or an empty text) was recorded.
std::string textOr(const std::optional<std::string>& text, const char* fallback) {
    return text && !text->empty() ? *text : fallback;
}

/// recordedDetail is a recorded text without the white space it may end with, or the
/// fallback when nothing (or nothing but white space) was recorded, so that a sentence never
/// ends on a dangling "FAILED. ".
std::string recordedDetail(const std::optional<std::string>& detail, const char* fallback) {
    if (!detail) {
        return fallback;
    }
    std::string text = *detail;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    return text.empty() ? fallback : text;
}

/// detailOr is a recorded text as the end of a sentence, or the fallback. Error texts come
/// with and without their own full stop; the sentence ends with exactly one either way.
std::string detailOr(const std::optional<std::string>& detail, const char* fallback) {
    std::string text = recordedDetail(detail, fallback);
    const bool ended = text.ends_with('.') || text.ends_with('!') || text.ends_with('?') ||
                       text.ends_with("\u2026");
    return ended ? text : text + ".";
}

const char* const seeTheLog = "See the log for details.";

/// interruptedClause ends the sentence of a run the program did not live to end.
std::string interruptedClause() {
    return " was interrupted: " + std::string(interruptedReason);
}

std::string restoreSentence(const RunRecord& run) {
    switch (run.outcome) {
    case RunOutcome::succeeded:
    case RunOutcome::succeededWithOmissions: {
        std::string text = "Restored " + counted(run.filesNew, "item");
        if (run.bytesProcessed > 0) {
            text += " (" + ProgressFormatter::bytes(run.bytesProcessed) + ")";
        }
        return text;
    }
    case RunOutcome::failed:
        // A failed restore ends with its failure detail as recorded, whatever its ending.
        return "Restore FAILED. " + recordedDetail(run.errorDetail, seeTheLog);
    case RunOutcome::canceled:
        return "Restore was stopped";
    case RunOutcome::interrupted:
        return "Restore was interrupted";
    }
    return {};
}

bool isCheck(const RunRecord& run) {
    return isProofKind(run.kind);
}

// checkNotRunSentence tells of a check or drill that came to no verdict on the data, which is
// on record as a run of its kind: only the reason it did not run or was stopped.
std::string checkNotRunSentence(const RunRecord& run, const std::string& when) {
    const std::string name = (run.kind == RunKind::dataCheck      ? "Deep verification"
                              : run.kind == RunKind::restoreDrill ? "Restore test"
                                                                  : "Integrity check") +
                             when;
    // One stopped by the user needs no more; any other tells why.
    if (run.outcome == RunOutcome::canceled) {
        return name + " was stopped.";
    }
    if (run.outcome == RunOutcome::interrupted) {
        return name + interruptedClause();
    }
    return name + " " + std::string(notRunEnding(verdictOf(run))) + ". " +
           detailOr(run.errorDetail, seeTheLog);
}

std::string notReadClause(std::int64_t omitted) {
    return counted(omitted, "file") + " could not be read and " + isOrAre(omitted) + " not in it.";
}

std::string addedClause(const RunRecord& run) {
    return count(run.filesNew) + " new and " + count(run.filesChanged) + " changed files, " +
           ProgressFormatter::bytes(run.bytesAdded) + " added.";
}

} // namespace

std::string sentence(const DrillRecord& drill) {
    const std::string opening = "Restore test " + formatMediumDate(drill.finishedAt);
    if (drill.passed) {
        std::string text =
            opening + ". " +
            capitalized(countedPart(drill.filesMatched, drill.filesTested, "test file")) + " " +
            wasOrWere(drill.filesMatched) + " restored and matched " +
            (drill.filesMatched == 1 ? "the original" : "the originals") + " exactly";
        if (drill.bytesVerified > 0) {
            text += " (" + ProgressFormatter::bytes(drill.bytesVerified) + " verified)";
        }
        if (const auto others = notComparedClause(drill); !others.empty()) {
            text += ". " + others;
        }
        return text + ".";
    }
    if (drill.filesMismatched >= 1) {
        return opening + " FAILED. " +
               capitalized(countedPart(drill.filesMismatched, drill.filesTested, "test file")) +
               " did not come back correctly.";
    }
    // Damage met while reading the backup back is a failure, even when no file was compared.
    if (drill.repositoryDamaged) {
        return opening + " FAILED. " + detailOr(drill.failureDetail, seeTheLog);
    }
    return opening + " was inconclusive. " +
           detailOr(drill.failureDetail, "Nothing could be compared.");
}

std::string sentence(const VerificationRecord& verification) {
    const std::string date = formatMediumDate(verification.finishedAt);
    const std::string opening = verification.kind == RunKind::dataCheck
                                    ? "Deep verification " + date + " (" +
                                          textOr(verification.dataSubset, "sampled") +
                                          " of stored data read back)"
                                    : "Integrity check " + date;
    if (verification.passed) {
        return opening + ". No errors found.";
    }
    const auto broken = static_cast<std::int64_t>(verification.brokenPackList().size());
    if (broken > 0) {
        return opening + " FAILED. " + counted(broken, "stored data file") + " " + isOrAre(broken) +
               " damaged.";
    }
    return opening + " FAILED with " + counted(verification.errorCount, "error") + ".";
}

std::string sentence(const RunRecord& run) {
    const std::string date = formatMediumDate(run.finishedAt);
    if (run.kind == RunKind::restore) {
        return restoreSentence(run) + " " + date + ".";
    }
    if (isCheck(run)) {
        return checkNotRunSentence(run, " " + date);
    }
    switch (run.outcome) {
    case RunOutcome::succeeded:
        return "Backup " + date + ". " + addedClause(run);
    case RunOutcome::succeededWithOmissions:
        return "Backup " + date + ", but " + notReadClause(run.omittedItemCount);
    case RunOutcome::failed:
        return "Backup " + date + " FAILED. " + detailOr(run.errorDetail, seeTheLog);
    case RunOutcome::canceled:
        return "Backup " + date + " was stopped.";
    case RunOutcome::interrupted:
        return "Backup " + date + interruptedClause();
    }
    return {};
}

std::string undatedSentence(const RunRecord& run) {
    if (run.kind == RunKind::restore) {
        // A failed restore's sentence already ends with its detail.
        return restoreSentence(run) + (run.outcome == RunOutcome::failed ? "" : ".");
    }
    if (isCheck(run)) {
        return checkNotRunSentence(run, "");
    }
    switch (run.outcome) {
    case RunOutcome::succeeded:
        return addedClause(run);
    case RunOutcome::succeededWithOmissions:
        return "Backed up, but " + notReadClause(run.omittedItemCount);
    case RunOutcome::failed:
        return "FAILED. " + detailOr(run.errorDetail, seeTheLog);
    case RunOutcome::canceled:
        return "Stopped.";
    case RunOutcome::interrupted:
        return "Interrupted: " + std::string(interruptedReason);
    }
    return {};
}

} // namespace stowlark::ProofReport
