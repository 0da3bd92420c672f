/*
 * Maps each history record type to a row of its SQLite table and back. For each record there is a
 * column list, a bind that fills an insert's numbered parameters from the fields, and a read that
 * fills a record from a selected row. insertStatement and selectStatement build their SQL from
 * that same column list, so bind's 1-based parameters and read's 0-based columns must follow its
 * order exactly. Dates are stored as formatHistoryDate text and enum cases as their raw values. A
 * stored value that cannot be parsed back throws through throwRowDecodingError, and optional
 * fields travel as SQL NULL.
 */
#include "core/history/HistoryRows.hpp"

#include "core/history/HistoryStore.hpp"

#include <SQLiteCpp/Column.h>
#include <fmt/format.h>

#include <algorithm>

namespace stowlark::history {

namespace {

using SQLite::Statement;

std::string text(const Statement& row, int column) {
    return row.getColumn(column).getString();
}

// NULL is tested before getString, so a stored NULL reads as nothing rather than as some text.
std::optional<std::string> optionalText(const Statement& row, int column) {
    const auto value = row.getColumn(column);
    if (value.isNull()) {
        return std::nullopt;
    }
    return value.getString();
}

std::int64_t integer(const Statement& row, int column) {
    return row.getColumn(column).getInt64();
}

// Any nonzero integer reads as true, though every bind here writes only 0 or 1.
bool boolean(const Statement& row, int column) {
    return row.getColumn(column).getInt64() != 0;
}

// storedText is a column's text as SQLite holds it, valid until the row changes; read so
// that parsing a date or a case name allocates nothing.
std::string_view storedText(const Statement& row, int column) {
    const auto value = row.getColumn(column);
    // The length comes from getBytes, so the view does not depend on finding a terminating zero.
    return {value.getText(), static_cast<std::size_t>(value.getBytes())};
}

// throwRowDecodingError never returns, so no value follows it. Its message names the column and
// quotes the stored text, e.g. startedAt holds "yesterday", which is not a date.
Date date(const Statement& row, int column) {
    const auto stored = storedText(row, column);
    if (const auto value = parseHistoryDate(stored)) {
        return *value;
    }
    throwRowDecodingError(
        fmt::format("{} holds \"{}\", which is not a date", row.getColumnName(column), stored));
}

// fromRawValue matches exactly, so a case name stored in any other spelling or capitalization
// throws instead of reading as some default.
template <typename E> E enumeration(const Statement& row, int column) {
    const auto stored = storedText(row, column);
    if (const auto value = fromRawValue<E>(stored)) {
        return *value;
    }
    throwRowDecodingError(
        fmt::format("{} holds the unknown value \"{}\"", row.getColumnName(column), stored));
}

// An absent value is bound with bind(index) and no value, which stores SQL NULL, the form
// optionalText reads back as nothing.
void bindOptional(Statement& statement, int index, const std::optional<std::string>& value) {
    if (value) {
        statement.bind(index, *value);
    } else {
        statement.bind(index);
    }
}

void bindDate(Statement& statement, int index, Date value) {
    statement.bind(index, formatHistoryDate(value));
}

// The view from rawValue is made into a std::string before it is bound.
void bindText(Statement& statement, int index, std::string_view value) {
    statement.bind(index, std::string(value));
}

} // namespace

// The error is of kind rowDecoding, with both numeric arguments 0, and the given message follows a
// fixed prefix.
void throwRowDecodingError(const std::string& message) {
    throw HistoryDatabaseError(HistoryDatabaseError::Kind::rowDecoding, 0, 0,
                               "A stored row cannot be read: " + message);
}

// These 18 names set the order for bind's parameters 1 to 18 and read's columns 0 to 17, and
// insertStatement makes 18 placeholders from them.
const char* const RowMapping<RunRecord>::columns =
    "id, repositoryID, sourceSetID, kind, outcome, startedAt, finishedAt, snapshotID, "
    "bytesProcessed, bytesAdded, filesNew, filesChanged, filesUnmodified, omittedItemCount, "
    "usedSnapshot, errorCode, errorDetail, attemptCount";

void RowMapping<RunRecord>::bind(Statement& statement, const RunRecord& record) {
    statement.bind(1, record.id);
    statement.bind(2, record.repositoryID);
    bindOptional(statement, 3, record.sourceSetID);
    bindText(statement, 4, rawValue(record.kind));
    bindText(statement, 5, rawValue(record.outcome));
    bindDate(statement, 6, record.startedAt);
    bindDate(statement, 7, record.finishedAt);
    bindOptional(statement, 8, record.snapshotID);
    statement.bind(9, record.bytesProcessed);
    statement.bind(10, record.bytesAdded);
    statement.bind(11, record.filesNew);
    statement.bind(12, record.filesChanged);
    statement.bind(13, record.filesUnmodified);
    statement.bind(14, record.omittedItemCount);
    // Booleans are stored as the integers 0 and 1.
    statement.bind(15, record.usedSnapshot ? 1 : 0);
    bindOptional(statement, 16, record.errorCode);
    bindOptional(statement, 17, record.errorDetail);
    statement.bind(18, record.attemptCount);
}

// The row must come from selectStatement<RunRecord>, so that column i is the i-th name above. If a
// date or case fails to parse, the fields before it are already assigned when the error is thrown.
void RowMapping<RunRecord>::read(const Statement& row, RunRecord& record) {
    record.id = text(row, 0);
    record.repositoryID = text(row, 1);
    record.sourceSetID = optionalText(row, 2);
    record.kind = enumeration<RunKind>(row, 3);
    record.outcome = enumeration<RunOutcome>(row, 4);
    record.startedAt = date(row, 5);
    record.finishedAt = date(row, 6);
    record.snapshotID = optionalText(row, 7);
    record.bytesProcessed = integer(row, 8);
    record.bytesAdded = integer(row, 9);
    record.filesNew = integer(row, 10);
    record.filesChanged = integer(row, 11);
    record.filesUnmodified = integer(row, 12);
    record.omittedItemCount = integer(row, 13);
    record.usedSnapshot = boolean(row, 14);
    record.errorCode = optionalText(row, 15);
    record.errorDetail = optionalText(row, 16);
    record.attemptCount = integer(row, 17);
}

const char* const RowMapping<VerificationRecord>::columns =
    "id, repositoryID, kind, startedAt, finishedAt, errorCount, brokenPacks, dataSubset, passed";

void RowMapping<VerificationRecord>::bind(Statement& statement, const VerificationRecord& record) {
    statement.bind(1, record.id);
    statement.bind(2, record.repositoryID);
    bindText(statement, 3, rawValue(record.kind));
    bindDate(statement, 4, record.startedAt);
    bindDate(statement, 5, record.finishedAt);
    statement.bind(6, record.errorCount);
    statement.bind(7, record.brokenPacks);
    bindOptional(statement, 8, record.dataSubset);
    statement.bind(9, record.passed ? 1 : 0);
}

void RowMapping<VerificationRecord>::read(const Statement& row, VerificationRecord& record) {
    record.id = text(row, 0);
    record.repositoryID = text(row, 1);
    record.kind = enumeration<RunKind>(row, 2);
    record.startedAt = date(row, 3);
    record.finishedAt = date(row, 4);
    record.errorCount = integer(row, 5);
    // The comma-joined text is stored and read as it is; brokenPackList does the splitting.
    record.brokenPacks = text(row, 6);
    record.dataSubset = optionalText(row, 7);
    record.passed = boolean(row, 8);
}

const char* const RowMapping<DrillRecord>::columns =
    "id, repositoryID, snapshotID, startedAt, finishedAt, filesTested, filesMatched, "
    "filesNoLongerOnDisk, filesMismatched, bytesVerified, passed, failureDetail, "
    "repositoryDamaged, "
    "filesChangedSinceBackup";

void RowMapping<DrillRecord>::bind(Statement& statement, const DrillRecord& record) {
    statement.bind(1, record.id);
    statement.bind(2, record.repositoryID);
    bindOptional(statement, 3, record.snapshotID);
    bindDate(statement, 4, record.startedAt);
    bindDate(statement, 5, record.finishedAt);
    statement.bind(6, record.filesTested);
    statement.bind(7, record.filesMatched);
    statement.bind(8, record.filesNoLongerOnDisk);
    statement.bind(9, record.filesMismatched);
    statement.bind(10, record.bytesVerified);
    statement.bind(11, record.passed ? 1 : 0);
    bindOptional(statement, 12, record.failureDetail);
    statement.bind(13, record.repositoryDamaged ? 1 : 0);
    // An absent count is stored as NULL, which keeps a drill that did not tell gone files from
    // changed ones apart from one that counted zero.
    if (record.filesChangedSinceBackup) {
        statement.bind(14, *record.filesChangedSinceBackup);
    } else {
        statement.bind(14);
    }
}

void RowMapping<DrillRecord>::read(const Statement& row, DrillRecord& record) {
    record.id = text(row, 0);
    record.repositoryID = text(row, 1);
    record.snapshotID = optionalText(row, 2);
    record.startedAt = date(row, 3);
    record.finishedAt = date(row, 4);
    record.filesTested = integer(row, 5);
    record.filesMatched = integer(row, 6);
    record.filesNoLongerOnDisk = integer(row, 7);
    record.filesMismatched = integer(row, 8);
    record.bytesVerified = integer(row, 9);
    record.passed = boolean(row, 10);
    record.failureDetail = optionalText(row, 11);
    record.repositoryDamaged = boolean(row, 12);
    // Only a non-NULL column is assigned; a NULL leaves the field as the record already held it.
    if (const auto changed = row.getColumn(13); !changed.isNull()) {
        record.filesChangedSinceBackup = changed.getInt64();
    }
}

const char* const RowMapping<LogEntry>::columns = "id, at, level, category, message, repositoryID";

void RowMapping<LogEntry>::bind(Statement& statement, const LogEntry& entry) {
    statement.bind(1, entry.id);
    bindDate(statement, 2, entry.at);
    bindText(statement, 3, rawValue(entry.level));
    statement.bind(4, entry.category);
    statement.bind(5, entry.message);
    bindOptional(statement, 6, entry.repositoryID);
}

void RowMapping<LogEntry>::read(const Statement& row, LogEntry& entry) {
    entry.id = text(row, 0);
    entry.at = date(row, 1);
    entry.level = enumeration<LogLevel>(row, 2);
    entry.category = text(row, 3);
    entry.message = text(row, 4);
    entry.repositoryID = optionalText(row, 5);
}

// The process identity is spread over the last four columns; its startTime field is stored in
// processStartTime.
const char* const RowMapping<OpenRunRecord>::columns =
    "id, repositoryID, sourceSetID, kind, startedAt, hostname, bootID, processID, "
    "processStartTime";

void RowMapping<OpenRunRecord>::bind(Statement& statement, const OpenRunRecord& record) {
    statement.bind(1, record.id);
    statement.bind(2, record.repositoryID);
    bindOptional(statement, 3, record.sourceSetID);
    bindText(statement, 4, rawValue(record.kind));
    bindDate(statement, 5, record.startedAt);
    // The order of the process's fields here must match hostname, bootID, processID,
    // processStartTime in the column list.
    statement.bind(6, record.process.hostname);
    statement.bind(7, record.process.bootID);
    statement.bind(8, record.process.processID);
    statement.bind(9, record.process.startTime);
}

void RowMapping<OpenRunRecord>::read(const Statement& row, OpenRunRecord& record) {
    record.id = text(row, 0);
    record.repositoryID = text(row, 1);
    record.sourceSetID = optionalText(row, 2);
    record.kind = enumeration<RunKind>(row, 3);
    record.startedAt = date(row, 4);
    record.process.hostname = text(row, 5);
    record.process.bootID = text(row, 6);
    record.process.processID = integer(row, 7);
    record.process.startTime = integer(row, 8);
}

// Placeholders are counted as commas plus one, so no column name may contain a comma. For
// LogEntry's six names, five commas give "?, ?, ?, ?, ?, ?". The table name is double-quoted as an
// SQL identifier.
template <typename Record> std::string insertStatement() {
    const std::string columns = RowMapping<Record>::columns;
    const auto count = std::count(columns.begin(), columns.end(), ',') + 1;
    std::string parameters = "?";
    for (int i = 1; i < count; ++i) {
        parameters += ", ?";
    }
    return fmt::format("INSERT INTO \"{}\" ({}) VALUES ({})", Record::databaseTableName, columns,
                       parameters);
}

// rest is appended as given after a space, so an empty rest leaves the statement ending in a
// space.
template <typename Record> std::string selectStatement(const std::string& rest) {
    return fmt::format("SELECT {} FROM \"{}\" {}", RowMapping<Record>::columns,
                       Record::databaseTableName, rest);
}

// The templates are defined only in this file, so each record type used elsewhere needs its
// explicit instantiation listed here; without it, other files fail to link.
template std::string insertStatement<RunRecord>();
template std::string insertStatement<VerificationRecord>();
template std::string insertStatement<DrillRecord>();
template std::string insertStatement<LogEntry>();
template std::string insertStatement<OpenRunRecord>();
template std::string selectStatement<RunRecord>(const std::string&);
template std::string selectStatement<VerificationRecord>(const std::string&);
template std::string selectStatement<DrillRecord>(const std::string&);
template std::string selectStatement<LogEntry>(const std::string&);
template std::string selectStatement<OpenRunRecord>(const std::string&);

} // namespace stowlark::history
