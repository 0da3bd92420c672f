#pragma once

// Internal to the history store: how each record becomes a row and back.

#include "core/history/HistoryRecords.hpp"

#include <SQLiteCpp/Statement.h>

#include <string>

namespace stowlark::history {

/// RowMapping<Record> names a record's table columns in field order, binds a record to an
/// insert's parameters and reads a selected row (those columns in that order) back.
template <typename Record> struct RowMapping;

template <> struct RowMapping<RunRecord> {
    static const char* const columns;
    static void bind(SQLite::Statement& statement, const RunRecord& record);
    static RunRecord read(const SQLite::Statement& statement);
};

template <> struct RowMapping<VerificationRecord> {
    static const char* const columns;
    static void bind(SQLite::Statement& statement, const VerificationRecord& record);
    static VerificationRecord read(const SQLite::Statement& statement);
};

template <> struct RowMapping<DrillRecord> {
    static const char* const columns;
    static void bind(SQLite::Statement& statement, const DrillRecord& record);
    static DrillRecord read(const SQLite::Statement& statement);
};

template <> struct RowMapping<LogEntry> {
    static const char* const columns;
    static void bind(SQLite::Statement& statement, const LogEntry& entry);
    static LogEntry read(const SQLite::Statement& statement);
};

/// insertStatement is "INSERT INTO <table> (<columns>) VALUES (?, …)".
template <typename Record> std::string insertStatement();

/// selectStatement is "SELECT <columns> FROM <table> " followed by the rest.
template <typename Record> std::string selectStatement(const std::string& rest);

/// throwRowDecodingError reports a stored value that cannot be read as its field.
[[noreturn]] void throwRowDecodingError(const std::string& message);

} // namespace stowlark::history
