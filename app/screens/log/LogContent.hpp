#pragma once

#include "core/history/HistoryRecords.hpp"
#include "core/model/Repository.hpp"
#include "core/system/Date.hpp"

#include <QString>
#include <array>
#include <string>
#include <vector>

namespace stowlark {

class HistoryStore;

/// LogLevelChoice is one choice of the Log screen's level picker.
struct LogLevelChoice {
    QString label;
    LogLevel level;
};

/// logLevelChoices are the picker's choices in order, from everything to errors only.
const std::array<LogLevelChoice, 4>& logLevelChoices();

/// logEntriesShown are the newest 1000 log lines of the level or above, newest first; nothing
/// when the query fails.
std::vector<LogEntry> logEntriesShown(const HistoryStore& history, LogLevel minimumLevel);

/// LogRow is one log line as its row shows it.
struct LogRow {
    /// time is the time of day, with seconds and no date.
    QString time;
    /// level is the level's name in capitals; isError marks it red.
    QString level;
    bool isError = false;
    QString message;
    /// accessibleLabel is the level in lower case, " at ", the time, ": " and the message.
    QString accessibleLabel;

    bool operator==(const LogRow&) const = default;
};

LogRow logRow(const LogEntry& entry);

/// logRows are the rows of many lines, their times written by one formatter: making ICU's
/// formatter costs far more than writing one time with it.
std::vector<LogRow> logRows(const std::vector<LogEntry>& entries);

/// newerLogEntries are the lines of the level or above written since the newest line shown and
/// not shown yet, newest first, read without reading again what is shown; nothing when the
/// query fails. shown is newest first.
std::vector<LogEntry> newerLogEntries(const HistoryStore& history, LogLevel minimumLevel,
                                      const std::vector<LogEntry>& shown);

/// logShownLimit is how many lines the screen lists at most.
inline constexpr std::size_t logShownLimit = 1000;

/// diagnosticsReport gathers the whole log, the runs of all destinations and each destination's
/// checks and drills, and composes the redacted diagnostics report; a query that fails leaves
/// its section empty. engineVersion is what the running restic reports, empty when unknown.
std::string diagnosticsReport(const HistoryStore& history,
                              const std::vector<Repository>& repositories,
                              const std::string& engineVersion, Date now);

} // namespace stowlark
