#pragma once

#include "core/history/HistoryRecords.hpp"
#include "orchestration/backup/BackupRunReport.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace stowlark {

class HistoryStore;

/// runRecord is the history's record of a backup run: the given identifier (a new one when
/// none is given), the report's values, the number of omitted items rather than their texts,
/// and the error's code and redacted detail.
RunRecord runRecord(const BackupRunReport& report, std::optional<std::string> id = std::nullopt);

/// recordBackupRun writes the report's run record, then the consistency warning of a run that
/// succeeded from the live disk and the outcome's log line, which names the destination, all
/// of category "backup". The record has the identifier given, that of the run's open row, whose
/// place it takes. Every write is best effort: a failed one is skipped and the others still
/// made.
void recordBackupRun(HistoryStore& history, const BackupRunReport& report,
                     std::string_view destinationName,
                     std::optional<std::string> id = std::nullopt) noexcept;

} // namespace stowlark
