#pragma once

#include "core/history/HistoryRecords.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

class HistoryStore;
struct Repository;

/// interruptedReason is why a run is on record as interrupted, as every list and line tells it.
inline constexpr std::string_view interruptedReason = "Stowlark ended before it finished.";

/// interruptedLine is the Log's line of an interrupted run of the destination named
/// destinationName (empty when it is no longer set up): "Backup of “Home disk” was interrupted:
/// Stowlark ended before it finished."
std::string interruptedLine(RunKind kind, std::string_view destinationName);

/// recordInterruptedRuns records as interrupted each open run whose process has ended
/// (HistoryStore::closeInterruptedRuns) and tells each in the Log, under its kind's category,
/// naming its destination among repositories; it returns the records. Never throws: a history
/// that cannot be read or written leaves the runs open for a later start.
std::vector<RunRecord> recordInterruptedRuns(HistoryStore& history,
                                             const std::vector<Repository>& repositories) noexcept;

} // namespace stowlark
