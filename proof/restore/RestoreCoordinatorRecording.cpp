#include "proof/restore/RestoreCoordinator.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/model/Uuid.hpp"
#include "engine/output/ResticSnapshot.hpp"
#include "orchestration/progress/ProgressFormatter.hpp"

#include <fmt/format.h>

namespace stowlark {

namespace {

std::string completionMessage(RunOutcome outcome, std::int64_t files, std::int64_t bytes,
                              const std::optional<std::string>& detail) {
    if (outcome == RunOutcome::failed) {
        return "Restore failed. " + detail.value_or("See the run for details.");
    }
    return fmt::format("Restored {} item{}, {}.", files, files == 1 ? "" : "s",
                       ProgressFormatter::bytes(bytes));
}

} // namespace

void RestoreCoordinator::recordCompletion(const Completion& completion) const {
    if (!history_ || !repositoryID_) {
        return;
    }
    const auto repository = repositoryID_->description();
    // Each write is best effort on its own: a failed run record still leaves the log line.
    try {
        history_->record(RunRecord(Uuid::random().uuidString(), repository, std::nullopt,
                                   RunKind::restore, completion.outcome, completion.startedAt,
                                   clock_->now(), completion.snapshot.id, completion.bytes, 0,
                                   completion.files, 0, 0, 0, false, completion.errorCode,
                                   completion.detail, 1));
    } catch (const std::exception&) {
    }
    const auto level = completion.outcome == RunOutcome::failed ? LogLevel::error : LogLevel::info;
    try {
        history_->record(LogEntry(Uuid::random().uuidString(), std::chrono::system_clock::now(),
                                  level, "restore",
                                  completionMessage(completion.outcome, completion.files,
                                                    completion.bytes, completion.detail),
                                  repository));
    } catch (const std::exception&) {
    }
}

} // namespace stowlark
