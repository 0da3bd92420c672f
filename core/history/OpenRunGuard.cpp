#include "core/history/OpenRunGuard.hpp"

#include "core/history/HistoryStore.hpp"

namespace stowlark {

OpenRunGuard::OpenRunGuard(HistoryStore& history, std::string id, std::string repositoryID,
                           std::optional<std::string> sourceSetID, RunKind kind,
                           Date startedAt) noexcept
    : history_(history), id_(std::move(id)) {
    try {
        history_.recordOpen(OpenRunRecord{id_, std::move(repositoryID), std::move(sourceSetID),
                                          kind, startedAt, ProcessIdentity::current()});
    } catch (...) {
        // The run goes on; only an end of the program under it would go unrecorded.
    }
}

OpenRunGuard::~OpenRunGuard() {
    try {
        history_.forgetOpenRun(id_);
    } catch (...) {
        // Left open, the run is recorded as interrupted at the next start, once this process
        // has ended.
    }
}

} // namespace stowlark
