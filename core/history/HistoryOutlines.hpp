#pragma once

#include "core/history/HistoryRecords.hpp"
#include "core/history/RunVerdict.hpp"
#include "core/system/Date.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace stowlark {

/// RunOutline is what the proof timeline takes of a stored run. It is read without copying a
/// text: the destination's identifier lies in the row being read and lasts only as long as the
/// call it is handed to.
struct RunOutline {
    std::string_view repositoryID;
    RunKind kind = RunKind::backup;
    RunOutcome outcome = RunOutcome::succeeded;
    Date finishedAt;
    std::int64_t bytesAdded = 0;
};

/// OutcomeOutline is what the proof timeline takes of a stored check or drill: when it
/// finished and its verdict.
struct OutcomeOutline {
    Date finishedAt;
    RunVerdict verdict = RunVerdict::failed;

    bool operator==(const OutcomeOutline&) const = default;
};

/// OutcomeOutlineRow is a stored check or drill as the proof timeline reads it: the identifier
/// of its destination, lasting as RunOutline's does, and its outline, none where the row holds
/// a value that cannot be read as its field.
struct OutcomeOutlineRow {
    std::string_view repositoryID;
    std::optional<OutcomeOutline> outline;
};

} // namespace stowlark
