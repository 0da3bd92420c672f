#pragma once

#include "core/history/HistoryRecords.hpp"
#include "core/system/Date.hpp"

#include <cstdint>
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
/// finished and whether it passed.
struct OutcomeOutline {
    Date finishedAt;
    bool passed = false;

    bool operator==(const OutcomeOutline&) const = default;
};

} // namespace stowlark
