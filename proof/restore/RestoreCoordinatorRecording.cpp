/*
 * Records the end of a restore as one run record and one log line in the history store, both
 * naming the destination restored from. restore calls recordCompletion once for each outcome, and
 * nothing is written when the coordinator has no history or no destination. completionMessage
 * supplies the log line's wording, which differs for success and failure.
 */
#include "proof/restore/RestoreCoordinator.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/model/Uuid.hpp"
#include "engine/output/ResticSnapshot.hpp"
#include "orchestration/progress/ProgressFormatter.hpp"

#include <fmt/format.h>

namespace stowlark {

namespace {

// completionMessage names the destination as the lines of backups, checks and drills do.
std::string completionMessage(const std::string& destinationName, RunOutcome outcome,
                              std::int64_t files, std::int64_t bytes,
                              const std::optional<std::string>& detail) {
    // A failure quotes the plain-English detail when there is one; otherwise it sends the reader
    // to the run record.
    if (outcome == RunOutcome::failed) {
        return detail ? fmt::format("Restore from “{}” failed: {}", destinationName, *detail)
                      : fmt::format("Restore from “{}” failed. See the run for details.",
                                    destinationName);
    }
    // Plural by count: 1 gives "Restored 1 item", while 0 or 3 give "items"; ProgressFormatter
    // words the byte count.
    return fmt::format("Restored {} item{} from “{}”, {}.", files, files == 1 ? "" : "s",
                       destinationName, ProgressFormatter::bytes(bytes));
}

} // namespace

void RestoreCoordinator::recordCompletion(const Completion& completion) const {
    if (!history_ || !destination_) {
        return;
    }
    const auto repository = destination_->id.description();
    // Each write is best effort on its own: a failed run record still leaves the log line.
    try {
        // The end time comes from the injected clock, like startedAt, so the run's duration is
        // measured on one clock.
        history_->record(RunRecord(Uuid::random().uuidString(), repository, std::nullopt,
                                   RunKind::restore, completion.outcome, completion.startedAt,
                                   clock_->now(), completion.snapshot.id, completion.bytes, 0,
                                   completion.files, 0, 0, 0, false, completion.errorCode,
                                   completion.detail, 1));
    } catch (const std::exception&) {
    }
    // Failures are logged at error level and successes at info.
    const auto level = completion.outcome == RunOutcome::failed ? LogLevel::error : LogLevel::info;
    try {
        // This timestamp is read from the system clock, not clock_, so a test clock does not set
        // it.
        history_->record(LogEntry(
            Uuid::random().uuidString(), std::chrono::system_clock::now(), level, "restore",
            completionMessage(destination_->name, completion.outcome, completion.files,
                              completion.bytes, completion.detail),
            repository));
    } catch (const std::exception&) {
    }
}

} // namespace stowlark
