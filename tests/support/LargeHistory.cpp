/*
 * Fills a fresh history database with a fixed, evenly spread set of runs, checks, drills and log
 * lines, then opens a HistoryStore on it. Rows go in through raw SQLite prepared statements inside
 * one transaction rather than through the store. A single record of each kind is built once, and
 * its fields are changed before each insert. Every kind spans the same stretch of 300,000 minutes
 * from start: 100,000 runs three minutes apart, 20,000 checks and 20,000 drills fifteen minutes
 * apart, and 200,000 log lines ninety seconds apart.
 */
#include "tests/support/LargeHistory.hpp"

#include "core/history/HistoryRows.hpp"
#include "tests/support/HistoryBuilder.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <fmt/format.h>

namespace stowlark::test {

namespace {

using namespace std::chrono;

// Inserter writes records of one kind through one prepared statement.
template <typename Record> class Inserter {
public:
    explicit Inserter(SQLite::Database& database)
        : statement_(database, history::insertStatement<Record>()) {}

    // Reset clears the previous execution so that one prepared statement serves every record of
    // its kind; the mapping then binds this record's columns.
    void operator()(const Record& record) {
        statement_.reset();
        history::RowMapping<Record>::bind(statement_, record);
        statement_.exec();
    }

private:
    SQLite::Statement statement_;
};

} // namespace

// The history is built in one transaction; records are copied from one constructed record of
// each kind so that building does not redact hundreds of thousands of texts.
LargeHistory::LargeHistory(int destinationCount) {
    // Records are spread round-robin by i % destinationCount, so at least one destination is
    // needed; with 10 destinations, run 13 goes to destination 3.
    for (int i = 0; i < destinationCount; ++i) {
        repositories.push_back(RepositoryID::random());
    }
    // A temporary store is made and destroyed at once; the connection below opens read-write
    // without create, so it relies on the file this leaves at path.
    HistoryStore{path};
    {
        SQLite::Database database(path.string(), SQLite::OPEN_READWRITE);
        SQLite::Transaction transaction(database);
        Inserter<RunRecord> insertRunRecord(database);
        Inserter<VerificationRecord> insertVerificationRecord(database);
        Inserter<DrillRecord> insertDrillRecord(database);
        Inserter<LogEntry> insertLogEntry(database);
        auto run = HistoryBuilder::run(repositories[0], RunKind::backup, RunOutcome::succeeded,
                                       start, start);
        // One run in twenty (i % 20 == 7) is a restore, 5,000 in all, and 11,111 runs fail (i % 9
        // == 4); durations range from 40 to 339 seconds. The zero-padded ids, such as
        // RUN-00000042, all have one length and so sort as text in insertion order.
        for (int i = 0; i < runCount; ++i) {
            run.id = fmt::format("RUN-{:08}", i);
            run.repositoryID = repositories[i % destinationCount].description();
            run.kind = i % 20 == 7 ? RunKind::restore : RunKind::backup;
            run.outcome = i % 9 == 4 ? RunOutcome::failed : RunOutcome::succeeded;
            run.startedAt = start + minutes(3) * i;
            run.finishedAt = run.startedAt + seconds(40 + i % 300);
            insertRunRecord(run);
        }
        auto check = HistoryBuilder::check(repositories[0], RunKind::structureCheck, start);
        for (int i = 0; i < checkCount; ++i) {
            check.id = fmt::format("CHECK-{:08}", i);
            check.repositoryID = repositories[i % destinationCount].description();
            // One check in four, 5,000 in all, is a data check, and each check lasts five minutes.
            check.kind = i % 4 == 0 ? RunKind::dataCheck : RunKind::structureCheck;
            check.finishedAt = start + minutes(15) * i;
            check.startedAt = check.finishedAt - minutes(5);
            insertVerificationRecord(check);
        }
        auto drill = HistoryBuilder::drill(repositories[0], start);
        for (int i = 0; i < drillCount; ++i) {
            drill.id = fmt::format("DRILL-{:08}", i);
            drill.repositoryID = repositories[i % destinationCount].description();
            // Drill i finishes seven minutes after check i, between two checks.
            drill.finishedAt = start + minutes(15) * i + minutes(7);
            drill.startedAt = drill.finishedAt - minutes(2);
            insertDrillRecord(drill);
        }
        auto entry = HistoryBuilder::logEntry(LogLevel::info, start, "Backup finished");
        for (int i = 0; i < logCount; ++i) {
            entry.id = fmt::format("LOG-{:08}", i);
            entry.at = start + seconds(90) * i;
            // The tests go in order, so error wins: i = 140 is an error though it is a multiple of
            // 7, and i = 14 is a warning though it is even.
            entry.level = i % 20 == 0  ? LogLevel::error
                          : i % 7 == 0 ? LogLevel::warning
                          : i % 2 == 0 ? LogLevel::info
                                       : LogLevel::debug;
            entry.repositoryID = repositories[i % destinationCount].description();
            insertLogEntry(entry);
        }
        transaction.commit();
    }
    // The raw connection closed when its block ended, so the store opens on the committed rows.
    store = std::make_unique<HistoryStore>(path);
}

Repository LargeHistory::destination(std::size_t index, const std::filesystem::path& folder) const {
    Repository repository;
    repository.id = repositories.at(index);
    repository.name = "Destination " + std::to_string(index);
    repository.backend = RepositoryBackend::localFolder(folder.string());
    repository.structureCheckIntervalDays = 7;
    repository.readDataCheckIntervalDays = 30;
    repository.readDataPercentage = 5;
    repository.restoreDrillIntervalDays = 14;
    return repository;
}

// A function-local static is built on the first call only, its construction is guarded across
// threads by the language, and it is kept until the process ends.
LargeHistory& LargeHistory::shared() {
    static LargeHistory built(sharedDestinationCount);
    return built;
}

} // namespace stowlark::test
