#include "orchestration/backup/BackupRunRecording.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/history/InterruptedRuns.hpp"
#include "core/model/Uuid.hpp"
#include "core/text/Counted.hpp"
#include "orchestration/backup/ErrorDescription.hpp"
#include "orchestration/progress/ProgressFormatter.hpp"

#include <fmt/format.h>

namespace stowlark {

namespace {

constexpr std::string_view category = "backup";

struct OutcomeLine {
    LogLevel level;
    std::string message;
};

// outcomeLine names the destination as the other lines of the Log do: the Log shows no
// destination of its own beside a line.
OutcomeLine outcomeLine(const BackupRunReport& report, std::string_view destinationName) {
    switch (report.outcome) {
    case RunOutcome::succeeded:
        return {LogLevel::info,
                fmt::format("Backup of “{}” finished. {} new and {} changed, {} added.",
                            destinationName, report.filesNew, report.filesChanged,
                            ProgressFormatter::bytes(report.bytesAdded))};
    case RunOutcome::succeededWithOmissions:
        return {LogLevel::warning,
                fmt::format("Backup of “{}” finished, but {} could not be read.", destinationName,
                            counted(report.omittedItemCount(), "item"))};
    case RunOutcome::failed:
        return {LogLevel::error,
                fmt::format("Backup of “{}” failed: {}", destinationName,
                            report.error ? report.error->plainEnglishMessage() : "No detail.")};
    case RunOutcome::interrupted:
        return {LogLevel::warning, interruptedLine(RunKind::backup, destinationName)};
    case RunOutcome::canceled:
        break;
    }
    return {LogLevel::info, fmt::format("Backup of “{}” was stopped.", destinationName)};
}

} // namespace

RunRecord runRecord(const BackupRunReport& report, std::optional<std::string> id) {
    std::optional<std::string> errorCode;
    std::optional<std::string> errorDetail;
    if (report.error) {
        errorCode = std::string(report.error->code());
        errorDetail = storedErrorDetail(*report.error);
    }
    return RunRecord(
        id ? std::move(*id) : Uuid::random().uuidString(), report.repositoryID.description(),
        report.sourceSetID ? std::optional(report.sourceSetID->description()) : std::nullopt,
        RunKind::backup, report.outcome, report.startedAt, report.finishedAt, report.snapshotID,
        report.bytesProcessed, report.bytesAdded, report.filesNew, report.filesChanged,
        report.filesUnmodified, report.omittedItemCount(), report.usedSnapshot,
        std::move(errorCode), std::move(errorDetail), report.attempts);
}

void recordBackupRun(HistoryStore& history, const BackupRunReport& report,
                     std::string_view destinationName, std::optional<std::string> id) noexcept {
    try {
        history.record(runRecord(report, std::move(id)));
    } catch (...) {
        // Recording never changes the run's result; the log lines below are still written.
    }
    try {
        if (report.isSuccess() && report.consistencyWarning) {
            // Where no snapshot is possible every backup reads the live disk, and nothing the
            // user can do changes that: a warning each time would only teach them to skip
            // warnings.
            history.log(report.snapshotWasPossible ? LogLevel::warning : LogLevel::info, category,
                        *report.consistencyWarning, report.repositoryID);
        }
        const auto line = outcomeLine(report, destinationName);
        history.log(line.level, category, line.message, report.repositoryID);
    } catch (...) {
        // Building a line can only fail for want of memory; the run's result stands.
    }
}

} // namespace stowlark
