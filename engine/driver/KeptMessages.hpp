#pragma once

#include "engine/output/ReportedItems.hpp"
#include "engine/output/ResticMessage.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace stowlark {

/// KeptMessages holds what the results of a run are made of, and no more however long
/// restic runs: every summary, exit error and "initialized" message, the first
/// itemErrorLimit item errors (the rest only counted; a scan's report of an unreadable item,
/// which the archiver makes again, neither: see namesUnreadableItem; nor a report of an item
/// kept already: see ReportedItems), the newest status only, and plain or unknown lines until
/// their text reaches unrecognizedLimit bytes.
/// Nodes, snapshots and verbose statuses are never kept: they are only handed on.
class KeptMessages {
public:
    /// unrecognizedLimit is how many bytes of plain and unknown lines are kept for the error
    /// mapping; the newest standard error is kept apart, by the process runner.
    static constexpr std::size_t unrecognizedLimit = 4 * 1024 * 1024;

    /// itemErrorLimit is how many item errors are kept; a run that cannot read a whole
    /// disk reports millions, and their number is what the results need of the rest.
    static constexpr std::size_t itemErrorLimit = 1000;

    /// isKept tells whether a message of this kind is kept at all.
    static bool isKept(const ResticMessage& message);

    /// keep keeps the message when its kind is kept and the limits leave room.
    void keep(const ResticMessage& message);

    /// take hands over the kept messages in the order they arrived, the newest status in
    /// the place where it arrived, and leaves nothing kept.
    std::vector<ResticMessage> take();

    /// unkeptItemErrors is how many item errors arrived beyond itemErrorLimit; take()
    /// sets it back to 0.
    std::int64_t unkeptItemErrors() const { return unkeptItemErrors_; }

private:
    std::vector<ResticMessage> messages_;
    std::optional<ResticMessage> newestStatus_;
    // How many other kept messages arrived before the newest status.
    std::size_t statusPosition_ = 0;
    std::size_t unrecognizedBytes_ = 0;
    std::size_t itemErrors_ = 0;
    // The paths of the item errors kept, at most itemErrorLimit.
    ReportedItems keptItems_;
    std::int64_t unkeptItemErrors_ = 0;
};

} // namespace stowlark
