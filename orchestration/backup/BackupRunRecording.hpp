#pragma once

#include "core/history/HistoryRecords.hpp"
#include "orchestration/backup/BackupRunReport.hpp"

#include <string_view>

namespace stowlark {

class HistoryStore;

/// runRecord is the history's record of a backup run: a new identifier, the report's values,
/// the number of omitted items rather than their texts, and the error's code and redacted
/// detail.
RunRecord runRecord(const BackupRunReport& report);

/// recordBackupRun writes the report's run record, then the consistency warning of a run that
/// succeeded from the live disk and the outcome's log line, which names the destination, all
/// of category "backup". Every write is best effort: a failed one is skipped and the others
/// still made.
void recordBackupRun(HistoryStore& history, const BackupRunReport& report,
                     std::string_view destinationName) noexcept;

} // namespace stowlark
