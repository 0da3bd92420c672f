#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stowlark::test {

/// HistoryStatements records, while it lives, every statement that any SQLite connection of the
/// process runs, with the thread that ran it: the history store's own connection is watched
/// without a hook in the store. One at a time.
class HistoryStatements {
public:
    struct Statement {
        std::thread::id thread;
        std::string sql;
    };

    HistoryStatements();
    ~HistoryStatements();
    HistoryStatements(const HistoryStatements&) = delete;
    HistoryStatements& operator=(const HistoryStatements&) = delete;

    /// readsOn are the statements run on the thread that read records of runs, checks, drills
    /// or log lines (opening the database reads only its schema).
    std::vector<std::string> readsOn(std::thread::id thread) const;
    /// readCount is how many such statements ran, on any thread.
    std::size_t readCount() const;

    /// record keeps one statement; called by SQLite's trace.
    void record(std::string sql);

private:
    mutable std::mutex lock_;
    std::vector<Statement> statements_;
};

} // namespace stowlark::test
