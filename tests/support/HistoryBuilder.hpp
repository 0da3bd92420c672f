#pragma once

#include "core/history/HistoryRecords.hpp"
#include "core/model/Identifiers.hpp"

#include <string>

namespace stowlark::test {

/// HistoryBuilder makes history records with plain defaults and fresh ids, so that a test
/// states only the fields it is about.
struct HistoryBuilder {
    static RunRecord run(const RepositoryID& repository, RunKind kind, RunOutcome outcome,
                         Date startedAt, Date finishedAt);
    static VerificationRecord check(const RepositoryID& repository, RunKind kind, Date finishedAt,
                                    bool passed = true);
    static DrillRecord drill(const RepositoryID& repository, Date finishedAt, bool passed = true);
    static LogEntry logEntry(LogLevel level, Date at, std::string message = "line");
};

} // namespace stowlark::test
