#pragma once

#include "core/history/HistoryRecords.hpp"

namespace stowlark {

/// shownRun is a run as a screen shows it: the detail of a failed run ends in the error's
/// structural description in brackets, kept for the diagnostics report; a screen shows the
/// plain-English message alone.
RunRecord shownRun(RunRecord run);

} // namespace stowlark
