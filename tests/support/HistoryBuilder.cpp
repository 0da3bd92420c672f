/*
 * Builds history records with a fresh random UUID and fixed filler values, tied to the repository
 * by its description.
 */
#include "tests/support/HistoryBuilder.hpp"

#include "core/model/Uuid.hpp"

namespace stowlark::test {

RunRecord HistoryBuilder::run(const RepositoryID& repository, RunKind kind, RunOutcome outcome,
                              Date startedAt, Date finishedAt) {
    // Times are taken as given; the hash "0123abcd" and the counts are constant.
    return RunRecord(Uuid::random().uuidString(), repository.description(), std::nullopt, kind,
                     outcome, startedAt, finishedAt, "0123abcd", 1000, 100, 1, 2, 3, 0, true,
                     std::nullopt, std::nullopt, 1);
}

VerificationRecord HistoryBuilder::check(const RepositoryID& repository, RunKind kind,
                                         Date finishedAt, bool passed) {
    // Starts five minutes before finishedAt. A failure puts 1 in the field after finishedAt, and
    // only dataCheck carries "5%".
    return VerificationRecord(
        Uuid::random().uuidString(), repository.description(), kind,
        finishedAt - std::chrono::minutes(5), finishedAt, passed ? 0 : 1, {},
        kind == RunKind::dataCheck ? std::optional<std::string>("5%") : std::nullopt, passed);
}

DrillRecord HistoryBuilder::drill(const RepositoryID& repository, Date finishedAt, bool passed) {
    // Starts two minutes before finishedAt. On a failure the second count drops from 10 to 9 and a
    // later one rises from 0 to 1.
    return DrillRecord(Uuid::random().uuidString(), repository.description(), "0123abcd",
                       finishedAt - std::chrono::minutes(2), finishedAt, 10, passed ? 10 : 9, 0,
                       passed ? 0 : 1, 4096, passed, std::nullopt);
}

LogEntry HistoryBuilder::logEntry(LogLevel level, Date at, std::string message) {
    return LogEntry(Uuid::random().uuidString(), at, level, "backup", message, std::nullopt);
}

} // namespace stowlark::test
