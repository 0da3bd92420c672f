#pragma once

// Internal to the history store: the text of every statement it reads or prunes with, apart
// from the store so that a test can ask SQLite how it plans each of them. Parameters are
// numbered in the order the store binds them.

#include "core/history/HistoryRecords.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace stowlark::history {

/// cacheSizePragma sets the connection's page cache to at most cacheKiB (SQLite reads a
/// negative size as KiB), taken only as pages are read.
inline std::string cacheSizePragma(std::int64_t cacheKiB) {
    return "PRAGMA cache_size = -" + std::to_string(cacheKiB);
}

/// recentRunsQuery selects the newest runs by start: ?1 is the limit, or ?1 the destination
/// and ?2 the limit.
std::string recentRunsQuery(bool oneDestination);

/// sinceQuery selects the rows finished at or after ?1 (of the destination ?2), newest finish
/// first, through the index on the finish time.
template <typename Record> std::string sinceQuery(bool oneDestination);

/// sinceCountQuery counts the rows sinceQuery selects, from the same index alone.
template <typename Record> std::string sinceCountQuery(bool oneDestination);

/// runOutlinesQuery selects of each run finished at or after ?1 the fields that the outline
/// needs or that a run's read checks: destination, kind, outcome, start, finish, bytes added.
std::string runOutlinesQuery();
/// checkOutlinesQuery selects the destination, kind, start, finish and passing of each check
/// finished at or after ?1.
std::string checkOutlinesQuery();
/// drillOutlinesQuery selects the destination, start, finish and passing of each drill finished
/// at or after ?1.
std::string drillOutlinesQuery();

/// lastSuccessfulBackupQuery selects the newest successful backup of the destination ?1.
std::string lastSuccessfulBackupQuery();

/// lastOfKindQuery selects the newest row of the destination ?1 and the kind ?2, by finish.
template <typename Record> std::string lastOfKindQuery();

/// lastEndedRunQuery selects the newest run of the destination ?1 and the kind ?2 that ended
/// while the program ran, by finish: one the program did not live to end is passed over.
std::string lastEndedRunQuery();

/// lastFailureQuery selects the newest run of the destination ?1 and the kind ?2 that failed
/// with the error code ?3, by finish.
std::string lastFailureQuery();

/// lastDamageFoundQuery selects the newest check of the destination ?1 and the kind ?2 that
/// failed naming damaged packs, by finish.
std::string lastDamageFoundQuery();

/// lastReadingQuery selects the newest check of the destination ?1 and the kind ?2 that read
/// the data subset ?3, by finish.
std::string lastReadingQuery();

/// newestOfDestinationQuery selects the newest rows of the destination ?1 by finish, at most ?2.
template <typename Record> std::string newestOfDestinationQuery();

/// AsOfQuery is a query of the newest rows by finish narrowed to the rows finished at or
/// before a moment, bound to the parameter numbered `moment`.
struct AsOfQuery {
    std::string sql;
    int moment;
};

/// asOfQuery narrows one of the queries above of the newest rows by finish to the rows
/// finished at or before a moment, in a parameter numbered after the query's own: the same
/// walk down the same index, started at that moment.
AsOfQuery asOfQuery(const std::string& newestByFinish);

/// logEntriesQuery selects the newest log lines at minimumLevel or above (from ?1 when
/// since is true), at most the last parameter. Each admitted level is read newest first
/// through the index on level and time and the reads are merged, so that no line beyond the
/// limit is read; when every level is admitted, the time index alone does that.
std::string logEntriesQuery(LogLevel minimumLevel, bool since);

/// logWindowQuery selects the log lines of the destination ?3 and the category ?4 written from
/// ?1 to ?2, oldest first, at most ?5, through the time index.
std::string logWindowQuery();

/// consecutiveFailuresQuery selects the outcomes of the destination ?1's newest backups by
/// finish, at most ?2.
std::string consecutiveFailuresQuery();

/// runCountQuery counts the runs.
std::string runCountQuery();

/// pruneRunsQuery deletes the runs finished before ?1 except the ?2 newest of each
/// destination by finish; pruneLogQuery deletes the log lines before ?1.
std::string pruneRunsQuery();
std::string pruneLogQuery();

// The open runs are a handful at most, read whole at start and taken out by their identifier:
// their statements are left out of everyQuery, which holds the reads of the long tables.

/// openRunsQuery selects every open run, oldest start first.
std::string openRunsQuery();
/// closeOpenRunStatement deletes the open run of the identifier ?1.
std::string closeOpenRunStatement();

/// NamedQuery is one statement of the store with a name for people.
struct NamedQuery {
    std::string name;
    std::string sql;
};

/// everyQuery is every statement above, in each of its variants.
std::vector<NamedQuery> everyQuery();

} // namespace stowlark::history
