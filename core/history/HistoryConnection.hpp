#pragma once

// Internal to the history store: its one connection, shared by the files that hold the store's
// aspects.

#include "core/history/HistoryQueries.hpp"
#include "core/history/HistoryRows.hpp"
#include "core/history/HistoryStore.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace stowlark {

namespace history {

/// databaseError is the store's own error for what SQLite reported: a damaged database as
/// such, anything else as a database error, with SQLite's result codes.
HistoryDatabaseError databaseError(const SQLite::Exception& error);

} // namespace history

/// Connection is the store's one SQLite connection; its mutex makes every use of it run
/// one at a time.
struct HistoryStore::Connection {
    // The mutex already keeps every use of the connection to one thread at a time, so SQLite
    // does not lock it again: its own lock was taken and given back for every column of every
    // row read, which in a long history's reading came to milliseconds.
    explicit Connection(const std::string& filename)
        : database(filename, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX) {}

    std::mutex mutex;
    SQLite::Database database;
    // The statements stay prepared, one per text, for as long as the connection: a reading
    // asks every destination the same dozen small questions, and preparing one cost more than
    // answering it. They are used only under the mutex, and are declared after the database
    // so that they are finalized before it closes.
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> prepared;

    /// Lent is a kept statement for one use under the mutex: reset when the use ends, however
    /// it ends, so that a read left early or by an error keeps no snapshot of the database
    /// open, and its bindings cleared so that none carries over.
    class Lent {
    public:
        explicit Lent(SQLite::Statement& statement) : statement_(statement) {}
        Lent(const Lent&) = delete;
        Lent& operator=(const Lent&) = delete;
        ~Lent() {
            statement_.tryReset();
            try {
                statement_.clearBindings();
            } catch (const SQLite::Exception&) {
                // Clearing never fails in SQLite; a value left bound is replaced at the next
                // use, which binds every parameter.
            }
        }
        SQLite::Statement& operator*() const { return statement_; }
        SQLite::Statement* operator->() const { return &statement_; }

    private:
        SQLite::Statement& statement_;
    };

    /// lend is the connection's statement of the text, prepared on its first use; the caller
    /// holds the mutex.
    Lent lend(SQLite::Database& db, const std::string& query) {
        auto& kept = prepared[query];
        if (!kept) {
            kept = std::make_unique<SQLite::Statement>(db, query);
        }
        return Lent(*kept);
    }

    template <typename Work> auto use(Work&& work) {
        std::lock_guard lock(mutex);
        try {
            return work(database);
        } catch (const SQLite::Exception& error) {
            throw history::databaseError(error);
        }
    }

    // select reads every row of a query into records, with room for `expected` of them.
    template <typename Record, typename Bind>
    std::vector<Record> select(const std::string& query, Bind&& bind, std::size_t expected = 0) {
        return use([&](SQLite::Database& db) { return read<Record>(db, query, bind, expected); });
    }

    template <typename Record, typename Bind>
    std::vector<Record> read(SQLite::Database& db, const std::string& query, Bind& bind,
                             std::size_t expected) {
        const auto statement = lend(db, query);
        bind(*statement);
        std::vector<Record> records;
        records.reserve(expected);
        while (statement->executeStep()) {
            history::RowMapping<Record>::read(*statement, records.emplace_back());
        }
        return records;
    }

    template <typename Record, typename Bind>
    std::optional<Record> selectFirst(const std::string& query, Bind&& bind) {
        auto records = select<Record>(query, bind, 1);
        if (records.empty()) {
            return std::nullopt;
        }
        return std::move(records.front());
    }

    // selectSince reads the rows a since-query selects, counted first through the same index
    // so that the result is allocated once.
    template <typename Record>
    std::vector<Record> selectSince(Date since, const std::optional<RepositoryID>& repository) {
        const auto bind = [&](SQLite::Statement& statement) {
            statement.bind(1, formatHistoryDate(since));
            if (repository) {
                statement.bind(2, repository->description());
            }
        };
        return use([&](SQLite::Database& db) {
            const auto expected = [&] {
                const auto count =
                    lend(db, history::sinceCountQuery<Record>(repository.has_value()));
                bind(*count);
                count->executeStep();
                return static_cast<std::size_t>(count->getColumn(0).getInt64());
            }();
            return read<Record>(db, history::sinceQuery<Record>(repository.has_value()), bind,
                                expected);
        });
    }

    template <typename Record> void insert(const Record& record) {
        use([&](SQLite::Database& db) {
            SQLite::Transaction transaction(db);
            const auto statement = lend(db, history::insertStatement<Record>());
            history::RowMapping<Record>::bind(*statement, record);
            statement->exec();
            // A run's record takes the place of its open row in the same transaction, so that
            // no end of the program finds it both open and ended.
            if constexpr (std::is_same_v<Record, RunRecord> ||
                          std::is_same_v<Record, VerificationRecord> ||
                          std::is_same_v<Record, DrillRecord>) {
                const auto closing = lend(db, history::closeOpenRunStatement());
                closing->bind(1, record.id);
                closing->exec();
            }
            transaction.commit();
        });
    }
};

} // namespace stowlark
