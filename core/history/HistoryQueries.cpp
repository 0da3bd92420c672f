/*
 * Builds the SQL text of the history store's statements as plain strings, most of them by adding a
 * WHERE, ORDER BY and LIMIT tail to the select that selectStatement gives for a record type. The
 * templates are defined only here and instantiated at the end for the record types the store uses.
 * asOfQuery rewrites a newest-by-finish text so that it stops at a moment, and everyQuery gathers
 * every variant with a name so the whole set can be looked at together. Parameters are written
 * with their numbers, except the one inside runsToKeep, so the text fixes the order the store
 * binds in.
 */
#include "core/history/HistoryQueries.hpp"

#include "core/history/HistoryRows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace stowlark::history {

namespace {

// The runs every destination keeps however old they are.
constexpr const char* runsToKeep = "SELECT id FROM (\n"
                                   "  SELECT id, ROW_NUMBER() OVER (PARTITION BY repositoryID "
                                   "ORDER BY finishedAt DESC) AS rank\n"
                                   "  FROM run\n"
                                   ") WHERE rank <= ?";

} // namespace

// The destination comes first when there is one, so the limit moves from ?1 to ?2 and the caller
// binds the destination and then the limit.
std::string recentRunsQuery(bool oneDestination) {
    return selectStatement<RunRecord>(
        oneDestination ? "WHERE repositoryID = ?1 ORDER BY startedAt DESC LIMIT ?2"
                       : "ORDER BY startedAt DESC LIMIT ?1");
}

// With oneDestination the tail reads "WHERE finishedAt >= ?1 AND repositoryID = ?2 ORDER BY
// finishedAt DESC", and without it the destination clause is left out.
template <typename Record> std::string sinceQuery(bool oneDestination) {
    return selectStatement<Record>(fmt::format("WHERE finishedAt >= ?1{} ORDER BY finishedAt DESC",
                                               oneDestination ? " AND repositoryID = ?2" : ""));
}

// Its WHERE has to stay word for word that of sinceQuery: selectSince binds both with one function
// and reserves the count this returns. The table name is quoted as an identifier.
template <typename Record> std::string sinceCountQuery(bool oneDestination) {
    return fmt::format("SELECT COUNT(*) FROM \"{}\" WHERE finishedAt >= ?1{}",
                       Record::databaseTableName, oneDestination ? " AND repositoryID = ?2" : "");
}

// Like the check and drill outlines below, this reads every destination at once and filters on
// finish time alone.
std::string runOutlinesQuery() {
    return "SELECT repositoryID, kind, outcome, startedAt, finishedAt, bytesAdded FROM run "
           "WHERE finishedAt >= ?1";
}

// Of every destination at once, from the indexes on the finish time that hold every column
// read: a query for each destination would find its rows through the index on destination and
// finish, then look each up in the table.
std::string checkOutlinesQuery() {
    return "SELECT repositoryID, kind, startedAt, finishedAt, passed FROM verification "
           "WHERE finishedAt >= ?1";
}

std::string drillOutlinesQuery() {
    return "SELECT repositoryID, startedAt, finishedAt, passed, filesMatched, filesMismatched, "
           "repositoryDamaged FROM drill WHERE finishedAt >= ?1";
}

// The conditions below on outcome, passed and brokenPacks are those of the partial indexes
// that answer these queries, word for word: SQLite uses a partial index only for a query that
// states its condition.
std::string lastSuccessfulBackupQuery() {
    // The two outcomes listed are the ones isSuccess counts as a success.
    return selectStatement<RunRecord>(
        "WHERE repositoryID = ?1 AND kind = 'backup' "
        "AND outcome IN ('succeeded', 'succeededWithOmissions') ORDER BY finishedAt DESC LIMIT 1");
}

// Instantiated only for runs and checks, the record types whose rows hold a kind.
template <typename Record> std::string lastOfKindQuery() {
    return selectStatement<Record>(
        "WHERE repositoryID = ?1 AND kind = ?2 ORDER BY finishedAt DESC LIMIT 1");
}

// 'interrupted' is the outcome interruptedRecord gives a run that was still open when the program
// ended, so such a run is never returned here.
std::string lastEndedRunQuery() {
    return selectStatement<RunRecord>("WHERE repositoryID = ?1 AND kind = ?2 AND outcome != "
                                      "'interrupted' ORDER BY finishedAt DESC LIMIT 1");
}

// A run with no error code stored never matches, since comparing NULL with ?3 is never true in
// SQL.
std::string lastFailureQuery() {
    return selectStatement<RunRecord>("WHERE repositoryID = ?1 AND kind = ?2 AND outcome = "
                                      "'failed' AND errorCode = ?3 ORDER BY finishedAt DESC "
                                      "LIMIT 1");
}

// The VerificationRecord constructor stores an empty list of packs as an empty text, so this keeps
// only the failures that named at least one pack.
std::string lastDamageFoundQuery() {
    return selectStatement<VerificationRecord>("WHERE repositoryID = ?1 AND kind = ?2 AND passed "
                                               "= 0 AND brokenPacks != '' ORDER BY finishedAt "
                                               "DESC LIMIT 1");
}

// A check stored with no data subset never matches, because dataSubset = ?3 is not true for NULL.
std::string lastReadingQuery() {
    return selectStatement<VerificationRecord>("WHERE repositoryID = ?1 AND kind = ?2 AND "
                                               "dataSubset = ?3 ORDER BY finishedAt DESC LIMIT 1");
}

// Of the shape that asOfQuery expects: a WHERE clause, then ORDER BY finishedAt DESC, then the
// limit.
template <typename Record> std::string newestOfDestinationQuery() {
    return selectStatement<Record>("WHERE repositoryID = ?1 ORDER BY finishedAt DESC LIMIT ?2");
}

// Worked through for newestOfDestinationQuery: the highest parameter is ?2, so moment is 3 and the
// text becomes "... WHERE repositoryID = ?1 AND finishedAt <= ?3 ORDER BY finishedAt DESC LIMIT
// ?2".
AsOfQuery asOfQuery(const std::string& newestByFinish) {
    constexpr std::string_view order = " ORDER BY finishedAt DESC";
    const auto at = newestByFinish.rfind(order);
    // The new clause begins with AND, so it needs a WHERE before it, and it is put in front of the
    // last occurrence of the order.
    if (at == std::string::npos || newestByFinish.find(" WHERE ") == std::string::npos) {
        throw std::logic_error("not a query of the newest rows by finish: " + newestByFinish);
    }
    // Numbered, not named: SQLite numbers a named parameter after those written before it, so
    // a limit numbered after it in the text would take the same number.
    int highest = 0;
    // atoi reads the digits after each '?', and a '?' with no digits counts as 0, so highest is
    // the largest parameter number the text holds.
    for (auto mark = newestByFinish.find('?'); mark != std::string::npos;
         mark = newestByFinish.find('?', mark + 1)) {
        highest = std::max(highest, std::atoi(newestByFinish.c_str() + mark + 1));
    }
    const int moment = highest + 1;
    return {newestByFinish.substr(0, at) + fmt::format(" AND finishedAt <= ?{}", moment) +
                newestByFinish.substr(at),
            moment};
}

std::string logEntriesQuery(LogLevel minimumLevel, bool since) {
    // With since, ?1 is the date, so the limit is ?2; otherwise the limit is ?1.
    const std::string limit = fmt::format(" ORDER BY at DESC LIMIT ?{}", since ? 2 : 1);
    const char* const from = since ? " AND at >= ?1" : "";
    if (minimumLevel == allLogLevels.front()) {
        // Every level is admitted: one walk down the time index, newest first, reads no more
        // lines than the limit; the level test only leaves out a line of an unknown level.
        // Named, since SQLite would rather use the level index and sort every line.
        std::string levels;
        // Builds the comma-separated list of quoted raw values, one for each level.
        for (const auto level : allLogLevels) {
            levels += fmt::format("{}'{}'", levels.empty() ? "" : ", ", rawValue(level));
        }
        return selectStatement<LogEntry>(
            fmt::format("INDEXED BY logEntry_on_at WHERE level IN ({}){}{}", levels, from, limit));
    }
    // One select per admitted level, each with the same since clause, joined by UNION ALL; the
    // ORDER BY and LIMIT added at the end apply to the whole compound.
    std::string query;
    for (const auto level : allLogLevels) {
        // Relies on the enum's values rising with severity: a level whose value is below
        // minimumLevel's is left out.
        if (static_cast<int>(level) < static_cast<int>(minimumLevel)) {
            continue;
        }
        query += fmt::format(
            "{}{}", query.empty() ? "" : " UNION ALL ",
            selectStatement<LogEntry>(fmt::format("WHERE level = '{}'{}", rawValue(level), from)));
    }
    return query + limit;
}

std::string consecutiveFailuresQuery() {
    return "SELECT outcome FROM run WHERE repositoryID = ?1 AND kind = 'backup' "
           "ORDER BY finishedAt DESC LIMIT ?2";
}

std::string runCountQuery() {
    return "SELECT COUNT(*) FROM run";
}

// runsToKeep's parameter is unnumbered, and SQLite gives such a '?' the number after the largest
// one so far, so here it becomes ?2. ROW_NUMBER ranks ties apart, so each destination keeps
// exactly the ?2 newest runs at most.
std::string pruneRunsQuery() {
    return fmt::format("DELETE FROM run WHERE finishedAt < ?1 AND id NOT IN ({})", runsToKeep);
}

std::string openRunsQuery() {
    return selectStatement<OpenRunRecord>("ORDER BY startedAt");
}

// HistoryStore::Connection::insert runs this in the same transaction that inserts a run's record.
std::string closeOpenRunStatement() {
    return fmt::format("DELETE FROM \"{}\" WHERE id = ?1", OpenRunRecord::databaseTableName);
}

std::string logWindowQuery() {
    return selectStatement<LogEntry>("INDEXED BY logEntry_on_at WHERE at >= ?1 AND at <= ?2 AND "
                                     "repositoryID = ?3 AND category = ?4 ORDER BY at LIMIT ?5");
}

std::string pruneLogQuery() {
    return "DELETE FROM logEntry WHERE at < ?1";
}

// Each since variant comes for one destination and for all of them, and each log level comes with
// and without a since date.
std::vector<NamedQuery> everyQuery() {
    std::vector<NamedQuery> queries;
    for (const bool one : {false, true}) {
        const std::string of = one ? " of one destination" : " of all destinations";
        queries.push_back({"recent runs" + of, recentRunsQuery(one)});
        queries.push_back({"runs since" + of, sinceQuery<RunRecord>(one)});
        queries.push_back({"count of runs since" + of, sinceCountQuery<RunRecord>(one)});
        queries.push_back({"checks since" + of, sinceQuery<VerificationRecord>(one)});
        queries.push_back({"count of checks since" + of, sinceCountQuery<VerificationRecord>(one)});
        queries.push_back({"drills since" + of, sinceQuery<DrillRecord>(one)});
        queries.push_back({"count of drills since" + of, sinceCountQuery<DrillRecord>(one)});
    }
    queries.push_back({"run outlines since", runOutlinesQuery()});
    queries.push_back({"check outlines since", checkOutlinesQuery()});
    queries.push_back({"drill outlines since", drillOutlinesQuery()});
    queries.push_back({"last successful backup", lastSuccessfulBackupQuery()});
    queries.push_back({"last run of a kind", lastOfKindQuery<RunRecord>()});
    queries.push_back({"last ended run of a kind", lastEndedRunQuery()});
    queries.push_back({"last failure of a kind", lastFailureQuery()});
    queries.push_back({"last check of a kind", lastOfKindQuery<VerificationRecord>()});
    queries.push_back({"last check that found damage", lastDamageFoundQuery()});
    queries.push_back({"last check of a subset", lastReadingQuery()});
    queries.push_back({"newest checks", newestOfDestinationQuery<VerificationRecord>()});
    queries.push_back({"newest drills", newestOfDestinationQuery<DrillRecord>()});
    for (const auto level : allLogLevels) {
        for (const bool since : {false, true}) {
            queries.push_back(
                {fmt::format("log lines from {}{}", rawValue(level), since ? " since a date" : ""),
                 logEntriesQuery(level, since)});
        }
    }
    queries.push_back({"log lines of a destination in a window", logWindowQuery()});
    queries.push_back({"consecutive failures", consecutiveFailuresQuery()});
    queries.push_back({"run count", runCountQuery()});
    queries.push_back({"prune runs", pruneRunsQuery()});
    queries.push_back({"prune log lines", pruneLogQuery()});
    return queries;
}

// The templates have no definition in the header, so every record type used with them elsewhere
// needs its line here.
template std::string sinceQuery<RunRecord>(bool);
template std::string sinceQuery<VerificationRecord>(bool);
template std::string sinceQuery<DrillRecord>(bool);
template std::string sinceCountQuery<RunRecord>(bool);
template std::string sinceCountQuery<VerificationRecord>(bool);
template std::string sinceCountQuery<DrillRecord>(bool);
template std::string lastOfKindQuery<RunRecord>();
template std::string lastOfKindQuery<VerificationRecord>();
template std::string newestOfDestinationQuery<VerificationRecord>();
template std::string newestOfDestinationQuery<DrillRecord>();

} // namespace stowlark::history
