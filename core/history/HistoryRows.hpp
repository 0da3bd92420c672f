#pragma once

// Internal to the history store: how each record becomes a row and back.

#include "core/history/HistoryRecords.hpp"

#include <SQLiteCpp/Statement.h>

#include <string>

namespace stowlark::history {

/// RowMapping<Record> names a record's table columns in field order, binds a record to an
/// insert's parameters and reads a selected row (those columns in that order) back into a
/// record, in place, so that a long result is not moved record by record.
template <typename Record> struct RowMapping;

template <> struct RowMapping<RunRecord> {
    static const char* const columns;
    static void bind(SQLite::Statement& statement, const RunRecord& record);
    static void read(const SQLite::Statement& statement, RunRecord& record);
};

template <> struct RowMapping<VerificationRecord> {
    static const char* const columns;
    static void bind(SQLite::Statement& statement, const VerificationRecord& record);
    static void read(const SQLite::Statement& statement, VerificationRecord& record);
};

template <> struct RowMapping<DrillRecord> {
    static const char* const columns;
    static void bind(SQLite::Statement& statement, const DrillRecord& record);
    static void read(const SQLite::Statement& statement, DrillRecord& record);
};

template <> struct RowMapping<LogEntry> {
    static const char* const columns;
    static void bind(SQLite::Statement& statement, const LogEntry& entry);
    static void read(const SQLite::Statement& statement, LogEntry& entry);
};

template <> struct RowMapping<OpenRunRecord> {
    static const char* const columns;
    static void bind(SQLite::Statement& statement, const OpenRunRecord& record);
    static void read(const SQLite::Statement& statement, OpenRunRecord& record);
};

/// insertStatement is "INSERT INTO <table> (<columns>) VALUES (?, …)".
template <typename Record> std::string insertStatement();

/// selectStatement is "SELECT <columns> FROM <table> " followed by the rest.
template <typename Record> std::string selectStatement(const std::string& rest);

/// throwRowDecodingError reports a stored value that cannot be read as its field.
[[noreturn]] void throwRowDecodingError(const std::string& message);

} // namespace stowlark::history
