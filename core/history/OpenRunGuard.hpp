#pragma once

#include "core/history/HistoryRecords.hpp"

#include <optional>
#include <string>

namespace stowlark {

class HistoryStore;

/// OpenRunGuard keeps a run on record as open for as long as it lives: made as the run starts,
/// it writes the run as open with this process; gone, however the run ended in this process,
/// it closes the run should the run's own record not have done so. A run whose program ends
/// under it (killed, crashed, the computer lost power) stays open, and the program's next start
/// records it as interrupted. Writing is best effort: a write that fails leaves the run as it
/// would have been without the guard.
class OpenRunGuard {
public:
    /// OpenRunGuard opens a run with the given id, the id its own record is to have.
    OpenRunGuard(HistoryStore& history, std::string id, std::string repositoryID,
                 std::optional<std::string> sourceSetID, RunKind kind, Date startedAt) noexcept;
    ~OpenRunGuard();
    OpenRunGuard(const OpenRunGuard&) = delete;
    OpenRunGuard& operator=(const OpenRunGuard&) = delete;

private:
    HistoryStore& history_;
    std::string id_;
};

} // namespace stowlark
