/*
 * A SQLite auto-extension installs a statement trace on every connection opened while a
 * HistoryStatements lives. The trace hands the SQL to the one registered recorder under a global
 * mutex, and the recorder stores it with the calling thread's id under its own lock. readsOn and
 * readCount filter the stored statements with a regex.
 */
#include "tests/support/HistoryStatements.hpp"

#include <regex>
#include <sqlite3.h>
#include <stdexcept>

namespace stowlark::test {

namespace {

// Guarded by recorderLock. When it is null, traces from connections opened earlier are dropped.
HistoryStatements* recorder = nullptr;
std::mutex recorderLock;

// For SQLITE_TRACE_STMT the last argument is the statement's SQL text; SQLite expects 0 back.
int traced(unsigned, void*, void*, void* text) {
    const std::lock_guard guard(recorderLock);
    if (recorder != nullptr) {
        recorder->record(static_cast<const char*>(text));
    }
    return 0;
}

// Every connection opened from now on traces its statements; it is opened on some thread and
// may run them on others, so the thread is the one the trace is called on.
int traceConnection(sqlite3* database, const char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(database, SQLITE_TRACE_STMT, &traced, nullptr);
    return SQLITE_OK;
}

// Matches a SELECT whose FROM, found across newlines and in any case, names one of the four
// tables, quoted or not. "select * from \"run\"" matches; "SELECT name FROM sqlite_master" does
// not.
bool readsRecords(const std::string& sql) {
    static const std::regex read(
        R"(^\s*SELECT\b[\s\S]*\bFROM\s+"?(run|verification|drill|logEntry)\b)", std::regex::icase);
    return std::regex_search(sql, read);
}

} // namespace

// The check and registration happen under one lock, so a second instance throws before touching
// SQLite. Only connections opened after this line are traced.
HistoryStatements::HistoryStatements() {
    const std::lock_guard guard(recorderLock);
    if (recorder != nullptr) {
        throw std::logic_error("one HistoryStatements at a time");
    }
    recorder = this;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&traceConnection));
}

// The extension is cancelled first. recorder is then cleared under the lock, so a trace in
// progress finishes before this object goes.
HistoryStatements::~HistoryStatements() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&traceConnection));
    const std::lock_guard guard(recorderLock);
    recorder = nullptr;
}

// Runs on the thread executing the statement, so get_id names that thread.
void HistoryStatements::record(std::string sql) {
    const std::lock_guard guard(lock_);
    statements_.push_back({std::this_thread::get_id(), std::move(sql)});
}

std::vector<std::string> HistoryStatements::readsOn(std::thread::id thread) const {
    const std::lock_guard guard(lock_);
    std::vector<std::string> reads;
    for (const auto& statement : statements_) {
        if (statement.thread == thread && readsRecords(statement.sql)) {
            reads.push_back(statement.sql);
        }
    }
    return reads;
}

std::size_t HistoryStatements::readCount() const {
    const std::lock_guard guard(lock_);
    std::size_t count = 0;
    for (const auto& statement : statements_) {
        count += readsRecords(statement.sql) ? 1 : 0;
    }
    return count;
}

} // namespace stowlark::test
