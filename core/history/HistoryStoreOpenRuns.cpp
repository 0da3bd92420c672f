// HistoryStore: the runs written as they start, and those the program did not live to end.
#include "core/history/HistoryConnection.hpp"

namespace stowlark {

void HistoryStore::recordOpen(const OpenRunRecord& run) {
    connection_->insert(run);
}

void HistoryStore::forgetOpenRun(std::string_view id) {
    connection_->use([&](SQLite::Database& db) {
        const auto statement = connection_->lend(db, history::closeOpenRunStatement());
        statement->bind(1, std::string(id));
        statement->exec();
    });
}

std::vector<OpenRunRecord> HistoryStore::openRuns() const {
    return connection_->select<OpenRunRecord>(history::openRunsQuery(), [](SQLite::Statement&) {});
}

std::vector<RunRecord> HistoryStore::closeInterruptedRuns() {
    return closeInterruptedRuns([](const ProcessIdentity& process) {
        return process.liveness() == ProcessIdentity::Liveness::ended;
    });
}

std::vector<RunRecord> HistoryStore::closeInterruptedRuns(const ProcessEnded& hasEnded) {
    // The processes are judged outside the connection's lock, which no call out may hold.
    std::vector<RunRecord> ended;
    for (const auto& open : openRuns()) {
        if (hasEnded(open.process)) {
            ended.push_back(open.interruptedRecord());
        }
    }
    std::vector<RunRecord> closed;
    for (const auto& record : ended) {
        connection_->use([&](SQLite::Database& db) {
            SQLite::Transaction transaction(db);
            // Only a run still open is closed: once, whoever else closes it meanwhile.
            const auto closing = connection_->lend(db, history::closeOpenRunStatement());
            closing->bind(1, record.id);
            if (closing->exec() == 0) {
                return;
            }
            const auto insert = connection_->lend(db, history::insertStatement<RunRecord>());
            history::RowMapping<RunRecord>::bind(*insert, record);
            insert->exec();
            transaction.commit();
            closed.push_back(record);
        });
    }
    return closed;
}

} // namespace stowlark
