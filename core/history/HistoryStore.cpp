#include "core/history/HistoryStore.hpp"

#include "core/history/HistoryConnection.hpp"
#include "core/model/Uuid.hpp"
#include "core/system/PrivateFolders.hpp"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>

namespace stowlark {

using history::RowMapping;

namespace {

constexpr const char* migrationTable =
    "CREATE TABLE IF NOT EXISTS \"migration\" (identifier TEXT NOT NULL PRIMARY KEY)";

constexpr const char* migrationV1 = R"sql(
CREATE TABLE "run" (
    id TEXT PRIMARY KEY NOT NULL,
    repositoryID TEXT NOT NULL,
    sourceSetID TEXT,
    kind TEXT NOT NULL,
    outcome TEXT NOT NULL,
    startedAt DATETIME NOT NULL,
    finishedAt DATETIME NOT NULL,
    snapshotID TEXT,
    bytesProcessed INTEGER NOT NULL DEFAULT 0,
    bytesAdded INTEGER NOT NULL DEFAULT 0,
    filesNew INTEGER NOT NULL DEFAULT 0,
    filesChanged INTEGER NOT NULL DEFAULT 0,
    filesUnmodified INTEGER NOT NULL DEFAULT 0,
    omittedItemCount INTEGER NOT NULL DEFAULT 0,
    usedSnapshot BOOLEAN NOT NULL DEFAULT 0,
    errorCode TEXT,
    errorDetail TEXT,
    attemptCount INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX "run_on_repositoryID" ON "run"(repositoryID);
CREATE INDEX "run_on_startedAt" ON "run"(startedAt);
CREATE INDEX "run_on_repositoryID_kind_finishedAt" ON "run"(repositoryID, kind, finishedAt);
CREATE INDEX "run_on_repositoryID_finishedAt" ON "run"(repositoryID, finishedAt);
CREATE INDEX "run_on_repositoryID_startedAt" ON "run"(repositoryID, startedAt);
CREATE INDEX "run_on_finishedAt" ON "run"(finishedAt);
CREATE TABLE "verification" (
    id TEXT PRIMARY KEY NOT NULL,
    repositoryID TEXT NOT NULL,
    kind TEXT NOT NULL,
    startedAt DATETIME NOT NULL,
    finishedAt DATETIME NOT NULL,
    errorCount INTEGER NOT NULL DEFAULT 0,
    brokenPacks TEXT NOT NULL DEFAULT '',
    dataSubset TEXT,
    passed BOOLEAN NOT NULL
);
CREATE INDEX "verification_on_repositoryID" ON "verification"(repositoryID);
CREATE INDEX "verification_on_startedAt" ON "verification"(startedAt);
CREATE INDEX "verification_on_repositoryID_kind_finishedAt" ON "verification"(repositoryID, kind, finishedAt);
CREATE INDEX "verification_on_repositoryID_finishedAt" ON "verification"(repositoryID, finishedAt);
CREATE TABLE "drill" (
    id TEXT PRIMARY KEY NOT NULL,
    repositoryID TEXT NOT NULL,
    snapshotID TEXT,
    startedAt DATETIME NOT NULL,
    finishedAt DATETIME NOT NULL,
    filesTested INTEGER NOT NULL DEFAULT 0,
    filesMatched INTEGER NOT NULL DEFAULT 0,
    filesNoLongerOnDisk INTEGER NOT NULL DEFAULT 0,
    filesMismatched INTEGER NOT NULL DEFAULT 0,
    bytesVerified INTEGER NOT NULL DEFAULT 0,
    passed BOOLEAN NOT NULL,
    failureDetail TEXT
);
CREATE INDEX "drill_on_repositoryID" ON "drill"(repositoryID);
CREATE INDEX "drill_on_startedAt" ON "drill"(startedAt);
CREATE INDEX "drill_on_repositoryID_finishedAt" ON "drill"(repositoryID, finishedAt);
CREATE TABLE "logEntry" (
    id TEXT PRIMARY KEY NOT NULL,
    at DATETIME NOT NULL,
    level TEXT NOT NULL,
    category TEXT NOT NULL,
    message TEXT NOT NULL,
    repositoryID TEXT
);
CREATE INDEX "logEntry_on_at" ON "logEntry"(at);
)sql";

// The reads that select by finish time over every destination, and the log lines by level,
// each get the index that matches their filter and order.
constexpr const char* migrationV2 = R"sql(
CREATE INDEX IF NOT EXISTS "verification_on_finishedAt" ON "verification"(finishedAt);
CREATE INDEX IF NOT EXISTS "drill_on_finishedAt" ON "drill"(finishedAt);
CREATE INDEX IF NOT EXISTS "logEntry_on_level_at" ON "logEntry"(level, at);
)sql";

// The checks and drills of a window over every destination are read whole on every refresh:
// indexes that hold each row whole, in finish order, answer them without a lookup in the
// table per row, and stand in for the finish-time indexes they start with.
constexpr const char* migrationV3 = R"sql(
CREATE INDEX IF NOT EXISTS "verification_on_finishedAt_covering" ON "verification"(finishedAt,
    id, repositoryID, kind, startedAt, errorCount, brokenPacks, dataSubset, passed);
DROP INDEX IF EXISTS "verification_on_finishedAt";
CREATE INDEX IF NOT EXISTS "drill_on_finishedAt_covering" ON "drill"(finishedAt, id,
    repositoryID, snapshotID, startedAt, filesTested, filesMatched, filesNoLongerOnDisk,
    filesMismatched, bytesVerified, passed, failureDetail);
DROP INDEX IF EXISTS "drill_on_finishedAt";
)sql";

// A drill that met damaged data is a failed drill even when it compared nothing: the reason
// is kept with it, and the covering index of drills holds it too.
constexpr const char* migrationV4 = R"sql(
ALTER TABLE "drill" ADD COLUMN repositoryDamaged BOOLEAN NOT NULL DEFAULT 0;
DROP INDEX IF EXISTS "drill_on_finishedAt_covering";
CREATE INDEX "drill_on_finishedAt_covering" ON "drill"(finishedAt, id, repositoryID,
    snapshotID, startedAt, filesTested, filesMatched, filesNoLongerOnDisk, filesMismatched,
    bytesVerified, passed, failureDetail, repositoryDamaged);
)sql";

// The newest successful backup, failure with a given error, check that found damage and check
// that read a given subset are each found at the first step down an index of their own:
// through the destination's and kind's index alone, every older row of the kind was read from
// the table and tested until one matched.
constexpr const char* migrationV5 = R"sql(
CREATE INDEX IF NOT EXISTS "run_on_repositoryID_kind_finishedAt_succeeded" ON "run"(repositoryID,
    kind, finishedAt) WHERE outcome IN ('succeeded', 'succeededWithOmissions');
CREATE INDEX IF NOT EXISTS "run_on_repositoryID_kind_errorCode_finishedAt_failed" ON "run"(
    repositoryID, kind, errorCode, finishedAt) WHERE outcome = 'failed';
CREATE INDEX IF NOT EXISTS "verification_on_repositoryID_kind_finishedAt_damaged" ON
    "verification"(repositoryID, kind, finishedAt) WHERE passed = 0 AND brokenPacks != '';
CREATE INDEX IF NOT EXISTS "verification_on_repositoryID_kind_dataSubset_finishedAt" ON
    "verification"(repositoryID, kind, dataSubset, finishedAt);
)sql";

// A drill tells files whose original changed since the backup from files whose original is
// gone: the first are counted in a column of their own, NULL in the rows of drills before, and
// the covering index of drills holds it too.
constexpr const char* migrationV6 = R"sql(
ALTER TABLE "drill" ADD COLUMN filesChangedSinceBackup INTEGER;
DROP INDEX IF EXISTS "drill_on_finishedAt_covering";
CREATE INDEX "drill_on_finishedAt_covering" ON "drill"(finishedAt, id, repositoryID,
    snapshotID, startedAt, filesTested, filesMatched, filesNoLongerOnDisk, filesMismatched,
    bytesVerified, passed, failureDetail, repositoryDamaged, filesChangedSinceBackup);
)sql";

// A run is written as it starts, in a table of its own with the process that runs it, so that
// one the program did not live to record is still known at its next start. A database of an
// earlier version gains the empty table and reads as before.
constexpr const char* migrationV7 = R"sql(
CREATE TABLE "openRun" (
    id TEXT PRIMARY KEY NOT NULL,
    repositoryID TEXT NOT NULL,
    sourceSetID TEXT,
    kind TEXT NOT NULL,
    startedAt DATETIME NOT NULL,
    hostname TEXT NOT NULL,
    bootID TEXT NOT NULL,
    processID INTEGER NOT NULL,
    processStartTime INTEGER NOT NULL
);
)sql";

struct Migration {
    const char* identifier;
    const char* statements;
};

// Applied in this order, each once; a database records the identifiers it has.
constexpr Migration migrations[] = {{"v1", migrationV1}, {"v2", migrationV2}, {"v3", migrationV3},
                                    {"v4", migrationV4}, {"v5", migrationV5}, {"v6", migrationV6},
                                    {"v7", migrationV7}};

constexpr int consecutiveFailureWindow = 50;

std::string damagedDatabaseMessage(const std::string& detail) {
    return "The history database is damaged: " + detail;
}

// Creates the database file owner-only before SQLite first opens it, and narrows an older
// file and its journal companions: SQLite gives the -wal and -shm files it creates the main
// file's permissions, so they too are owner-only from the moment they exist. Nothing here
// opens the file: closing any descriptor of it would drop every POSIX lock this process holds
// on it, those of a connection already open included, and another process would then take
// the database for unused and delete its write-ahead log under that connection. mknod makes
// the empty file without a descriptor, and only where none exists yet.
void prepareOwnerOnlyFiles(const std::filesystem::path& path) {
    if (::mknod(path.c_str(), S_IFREG | 0600, 0) != 0) {
        const int error = errno;
        if (error != EEXIST) {
            throw HistoryDatabaseError(
                HistoryDatabaseError::Kind::fileSystem, SQLITE_CANTOPEN, SQLITE_CANTOPEN,
                std::system_error(error, std::generic_category(), "create " + path.string())
                    .what());
        }
    }
    // The umask may have taken the owner's bits too; a change of mode by name leaves the
    // locks of open connections alone.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        ::chmod((path.string() + suffix).c_str(), 0600);
    }
}

bool isApplied(SQLite::Database& database, const char* identifier) {
    SQLite::Statement applied(database, "SELECT COUNT(*) FROM \"migration\" WHERE identifier = ?1");
    applied.bind(1, identifier);
    applied.executeStep();
    return applied.getColumn(0).getInt64() > 0;
}

// The first migration creates the tables: a database that holds them but no record of that
// migration has had pages overwritten, and creating the tables again would only fail with
// "table already exists".
void refuseLostBookkeeping(SQLite::Database& database) {
    const auto tables = database
                            .execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                                        "AND name IN ('run', 'verification', 'drill', 'logEntry')")
                            .getInt64();
    if (tables > 0) {
        throw HistoryDatabaseError(
            HistoryDatabaseError::Kind::damaged, SQLITE_CORRUPT, SQLITE_CORRUPT,
            damagedDatabaseMessage("its tables exist but its record of them is lost"));
    }
}

// Identifiers this version does not know come from a newer version that kept this
// version's tables; the store opens such a database as it stands.
void migrate(SQLite::Database& database) {
    database.exec(migrationTable);
    for (const auto& migration : migrations) {
        if (isApplied(database, migration.identifier)) {
            continue;
        }
        if (&migration == &migrations[0]) {
            refuseLostBookkeeping(database);
        }
        SQLite::Transaction transaction(database);
        database.exec(migration.statements);
        SQLite::Statement record(database, "INSERT INTO \"migration\" (identifier) VALUES (?1)");
        record.bind(1, migration.identifier);
        record.exec();
        transaction.commit();
    }
}

} // namespace

HistoryDatabaseError history::databaseError(const SQLite::Exception& error) {
    const int code = error.getErrorCode();
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
        return HistoryDatabaseError(HistoryDatabaseError::Kind::damaged, code,
                                    error.getExtendedErrorCode(),
                                    damagedDatabaseMessage(error.what()));
    }
    return HistoryDatabaseError(HistoryDatabaseError::Kind::database, code,
                                error.getExtendedErrorCode(), error.what());
}

HistoryDatabaseError::HistoryDatabaseError(Kind kind, int resultCode, int extendedResultCode,
                                           const std::string& message)
    : std::runtime_error(message), kind_(kind), resultCode_(resultCode),
      extendedResultCode_(extendedResultCode) {}

HistoryStore::HistoryStore(const std::filesystem::path& path, std::int64_t cacheKiB)
    : connection_(open(path, cacheKiB)) {}

std::unique_ptr<HistoryStore::Connection> HistoryStore::open(const std::filesystem::path& path,
                                                             std::int64_t cacheKiB) {
    if (path.has_parent_path()) {
        try {
            createPrivateFolders(path.parent_path());
        } catch (const std::system_error& error) {
            throw HistoryDatabaseError(HistoryDatabaseError::Kind::fileSystem, SQLITE_CANTOPEN,
                                       SQLITE_CANTOPEN, error.what());
        }
    }
    prepareOwnerOnlyFiles(path);
    try {
        auto connection = std::make_unique<Connection>(path.string());
        // Another connection's write or checkpoint holds the database for a moment; without
        // a wait, a read would fail as busy and tell of a history without runs.
        connection->database.setBusyTimeout(static_cast<int>(busyTimeout.count()));
        for (const char* setUp : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL",
                                  "PRAGMA foreign_keys = ON"}) {
            connection->database.exec(setUp);
        }
        connection->database.exec(history::cacheSizePragma(cacheKiB));
        migrate(connection->database);
        return connection;
    } catch (const SQLite::Exception& error) {
        throw history::databaseError(error);
    }
}

HistoryStore::HistoryStore(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

HistoryStore HistoryStore::inMemory() {
    try {
        auto connection = std::make_unique<Connection>(":memory:");
        migrate(connection->database);
        return HistoryStore(std::move(connection));
    } catch (const SQLite::Exception& error) {
        throw history::databaseError(error);
    }
}

HistoryStore::~HistoryStore() = default;

void HistoryStore::record(const RunRecord& run) {
    connection_->insert(run);
}

void HistoryStore::record(const VerificationRecord& check) {
    connection_->insert(check);
}

void HistoryStore::record(const DrillRecord& drill) {
    connection_->insert(drill);
}

void HistoryStore::record(const LogEntry& entry) {
    connection_->insert(entry);
}

void HistoryStore::log(LogLevel level, std::string_view category, std::string_view message,
                       const std::optional<RepositoryID>& repository) noexcept {
    try {
        std::optional<std::string> repositoryID;
        if (repository) {
            repositoryID = repository->description();
        }
        record(LogEntry(Uuid::random().uuidString(), std::chrono::system_clock::now(), level,
                        std::string(category), message, std::move(repositoryID)));
    } catch (...) {
        // A log line that cannot be written is lost; logging must never fail its caller.
    }
}

namespace {

// reservation is room for at most `limit` records, bounded so that a huge limit given for
// "all of them" does not allocate for rows that do not exist.
std::size_t reservation(std::int64_t limit) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, 1000));
}

auto repositoryBinder(const RepositoryID& repository) {
    return [id = repository.description()](SQLite::Statement& statement) { statement.bind(1, id); };
}

auto repositoryAndKindBinder(const RepositoryID& repository, RunKind kind) {
    return [id = repository.description(), kind](SQLite::Statement& statement) {
        statement.bind(1, id);
        statement.bind(2, std::string(rawValue(kind)));
    };
}

auto repositoryAndLimitBinder(const RepositoryID& repository, std::int64_t limit) {
    return [id = repository.description(), limit](SQLite::Statement& statement) {
        statement.bind(1, id);
        statement.bind(2, limit);
    };
}

} // namespace

std::vector<RunRecord>
HistoryStore::recentRuns(std::int64_t limit, const std::optional<RepositoryID>& repository) const {
    return connection_->select<RunRecord>(
        history::recentRunsQuery(repository.has_value()),
        [&](SQLite::Statement& statement) {
            int index = 1;
            if (repository) {
                statement.bind(index++, repository->description());
            }
            statement.bind(index, limit);
        },
        reservation(limit));
}

std::vector<RunRecord> HistoryStore::runs(Date since,
                                          const std::optional<RepositoryID>& repository) const {
    // Read through the finish-time index that the filter uses, then put in start order: no
    // index serves both, and walking the start-time index would read every run.
    auto runs = connection_->selectSince<RunRecord>(since, repository);
    std::sort(runs.begin(), runs.end(),
              [](const RunRecord& a, const RunRecord& b) { return a.startedAt > b.startedAt; });
    return runs;
}

std::vector<VerificationRecord>
HistoryStore::verifications(Date since, const std::optional<RepositoryID>& repository) const {
    return connection_->selectSince<VerificationRecord>(since, repository);
}

std::vector<DrillRecord> HistoryStore::drills(Date since,
                                              const std::optional<RepositoryID>& repository) const {
    return connection_->selectSince<DrillRecord>(since, repository);
}

namespace {

// decoded is a stored column read as a date or a case name, failing as a record's read fails.
Date decodedDate(const SQLite::Statement& row, int column) {
    const auto value = row.getColumn(column);
    const std::string_view stored(value.getText(), static_cast<std::size_t>(value.getBytes()));
    if (const auto date = parseHistoryDate(stored)) {
        return *date;
    }
    history::throwRowDecodingError(
        fmt::format("{} holds \"{}\", which is not a date", row.getColumnName(column), stored));
}

template <typename E> E decodedCase(const SQLite::Statement& row, int column) {
    const auto value = row.getColumn(column);
    const std::string_view stored(value.getText(), static_cast<std::size_t>(value.getBytes()));
    if (const auto decoded = fromRawValue<E>(stored)) {
        return *decoded;
    }
    history::throwRowDecodingError(
        fmt::format("{} holds the unknown value \"{}\"", row.getColumnName(column), stored));
}

} // namespace

void HistoryStore::outlineRuns(Date since,
                               const std::function<void(const RunOutline&)>& each) const {
    connection_->use([&](SQLite::Database& db) {
        const auto statement = connection_->lend(db, history::runOutlinesQuery());
        statement->bind(1, formatHistoryDate(since));
        while (statement->executeStep()) {
            const auto id = statement->getColumn(0);
            RunOutline run;
            run.repositoryID = {id.getText(), static_cast<std::size_t>(id.getBytes())};
            run.kind = decodedCase<RunKind>(*statement, 1);
            run.outcome = decodedCase<RunOutcome>(*statement, 2);
            decodedDate(*statement, 3);
            run.finishedAt = decodedDate(*statement, 4);
            run.bytesAdded = statement->getColumn(5).getInt64();
            each(run);
        }
    });
}

void HistoryStore::outlineChecks(Date since,
                                 const std::function<void(const OutcomeOutlineRow&)>& each) const {
    outlineOutcomes(history::checkOutlinesQuery(), since, each, [](const SQLite::Statement& row) {
        decodedCase<RunKind>(row, 1);
        decodedDate(row, 2);
        return OutcomeOutline{decodedDate(row, 3), row.getColumn(4).getInt64() != 0
                                                       ? RunVerdict::passed
                                                       : RunVerdict::failed};
    });
}

void HistoryStore::outlineDrills(Date since,
                                 const std::function<void(const OutcomeOutlineRow&)>& each) const {
    outlineOutcomes(history::drillOutlinesQuery(), since, each, [](const SQLite::Statement& row) {
        decodedDate(row, 1);
        return OutcomeOutline{decodedDate(row, 2),
                              drillVerdict(row.getColumn(3).getInt64() != 0,
                                           row.getColumn(4).getInt64(), row.getColumn(5).getInt64(),
                                           row.getColumn(6).getInt64() != 0)};
    });
}

void HistoryStore::outlineOutcomes(
    const std::string& query, Date since, const std::function<void(const OutcomeOutlineRow&)>& each,
    const std::function<OutcomeOutline(const SQLite::Statement&)>& outline) const {
    connection_->use([&](SQLite::Database& db) {
        const auto statement = connection_->lend(db, query);
        statement->bind(1, formatHistoryDate(since));
        while (statement->executeStep()) {
            const auto id = statement->getColumn(0);
            OutcomeOutlineRow row;
            row.repositoryID = {id.getText(), static_cast<std::size_t>(id.getBytes())};
            try {
                row.outline = outline(*statement);
            } catch (const HistoryDatabaseError& error) {
                if (error.kind() != HistoryDatabaseError::Kind::rowDecoding) {
                    throw;
                }
            }
            each(row);
        }
    });
}

std::optional<RunRecord> HistoryStore::lastSuccessfulBackup(const RepositoryID& repository) const {
    return connection_->selectFirst<RunRecord>(history::lastSuccessfulBackupQuery(),
                                               repositoryBinder(repository));
}

std::optional<RunRecord> HistoryStore::lastRun(RunKind kind, const RepositoryID& repository) const {
    return connection_->selectFirst<RunRecord>(history::lastOfKindQuery<RunRecord>(),
                                               repositoryAndKindBinder(repository, kind));
}

std::optional<RunRecord> HistoryStore::lastEndedRun(RunKind kind,
                                                    const RepositoryID& repository) const {
    return connection_->selectFirst<RunRecord>(history::lastEndedRunQuery(),
                                               repositoryAndKindBinder(repository, kind));
}

std::optional<RunRecord> HistoryStore::lastFailure(RunKind kind, std::string_view errorCode,
                                                   const RepositoryID& repository) const {
    return connection_->selectFirst<RunRecord>(
        history::lastFailureQuery(), [id = repository.description(), kind,
                                      code = std::string(errorCode)](SQLite::Statement& statement) {
            statement.bind(1, id);
            statement.bind(2, std::string(rawValue(kind)));
            statement.bind(3, code);
        });
}

std::optional<VerificationRecord>
HistoryStore::lastVerification(RunKind kind, const RepositoryID& repository) const {
    return connection_->selectFirst<VerificationRecord>(
        history::lastOfKindQuery<VerificationRecord>(), repositoryAndKindBinder(repository, kind));
}

std::optional<VerificationRecord>
HistoryStore::lastDamageFound(RunKind kind, const RepositoryID& repository) const {
    return connection_->selectFirst<VerificationRecord>(history::lastDamageFoundQuery(),
                                                        repositoryAndKindBinder(repository, kind));
}

std::optional<VerificationRecord> HistoryStore::lastReading(RunKind kind,
                                                            std::string_view dataSubset,
                                                            const RepositoryID& repository) const {
    return connection_->selectFirst<VerificationRecord>(
        history::lastReadingQuery(),
        [id = repository.description(), kind,
         subset = std::string(dataSubset)](SQLite::Statement& statement) {
            statement.bind(1, id);
            statement.bind(2, std::string(rawValue(kind)));
            statement.bind(3, subset);
        });
}

std::optional<DrillRecord> HistoryStore::lastDrill(const RepositoryID& repository) const {
    return connection_->selectFirst<DrillRecord>(history::newestOfDestinationQuery<DrillRecord>(),
                                                 repositoryAndLimitBinder(repository, 1));
}

namespace {

// asOf binds the moment of an as-of query after what bind binds.
template <typename Bind> auto asOf(Bind bind, const history::AsOfQuery& query, Date moment) {
    return [bind = std::move(bind), index = query.moment,
            at = formatHistoryDate(moment)](SQLite::Statement& statement) {
        bind(statement);
        statement.bind(index, at);
    };
}

// lastAsOf reads the first row of the as-of form of a query of the newest rows by finish.
template <typename Record, typename Connection, typename Bind>
std::optional<Record> lastAsOf(Connection& connection, const std::string& newestByFinish, Bind bind,
                               Date moment) {
    const auto query = history::asOfQuery(newestByFinish);
    return connection.template selectFirst<Record>(query.sql, asOf(std::move(bind), query, moment));
}

} // namespace

std::optional<RunRecord> HistoryStore::lastSuccessfulBackup(const RepositoryID& repository,
                                                            Date asOfMoment) const {
    return lastAsOf<RunRecord>(*connection_, history::lastSuccessfulBackupQuery(),
                               repositoryBinder(repository), asOfMoment);
}

std::optional<RunRecord> HistoryStore::lastRun(RunKind kind, const RepositoryID& repository,
                                               Date asOfMoment) const {
    return lastAsOf<RunRecord>(*connection_, history::lastOfKindQuery<RunRecord>(),
                               repositoryAndKindBinder(repository, kind), asOfMoment);
}

std::optional<VerificationRecord> HistoryStore::lastVerification(RunKind kind,
                                                                 const RepositoryID& repository,
                                                                 Date asOfMoment) const {
    return lastAsOf<VerificationRecord>(*connection_,
                                        history::lastOfKindQuery<VerificationRecord>(),
                                        repositoryAndKindBinder(repository, kind), asOfMoment);
}

std::optional<DrillRecord> HistoryStore::lastDrill(const RepositoryID& repository,
                                                   Date asOfMoment) const {
    return lastAsOf<DrillRecord>(*connection_, history::newestOfDestinationQuery<DrillRecord>(),
                                 repositoryAndLimitBinder(repository, 1), asOfMoment);
}

std::vector<VerificationRecord> HistoryStore::verifications(const RepositoryID& repository,
                                                            std::int64_t limit) const {
    return connection_->select<VerificationRecord>(
        history::newestOfDestinationQuery<VerificationRecord>(),
        repositoryAndLimitBinder(repository, limit), reservation(limit));
}

std::vector<DrillRecord> HistoryStore::drills(const RepositoryID& repository,
                                              std::int64_t limit) const {
    return connection_->select<DrillRecord>(history::newestOfDestinationQuery<DrillRecord>(),
                                            repositoryAndLimitBinder(repository, limit),
                                            reservation(limit));
}

std::vector<LogEntry> HistoryStore::logEntries(std::optional<Date> since, LogLevel minimumLevel,
                                               std::int64_t limit) const {
    return connection_->select<LogEntry>(
        history::logEntriesQuery(minimumLevel, since.has_value()),
        [&](SQLite::Statement& statement) {
            int index = 1;
            if (since) {
                statement.bind(index++, formatHistoryDate(*since));
            }
            statement.bind(index, limit);
        },
        reservation(limit));
}

std::vector<LogEntry> HistoryStore::logEntries(const RepositoryID& repository,
                                               std::string_view category, Date from, Date to,
                                               std::int64_t limit) const {
    return connection_->select<LogEntry>(
        history::logWindowQuery(),
        [&](SQLite::Statement& statement) {
            statement.bind(1, formatHistoryDate(from));
            statement.bind(2, formatHistoryDate(to));
            statement.bind(3, repository.description());
            statement.bind(4, std::string(category));
            statement.bind(5, limit);
        },
        reservation(limit));
}

std::int64_t HistoryStore::consecutiveFailureCount(const RepositoryID& repository) const {
    return connection_->use([&](SQLite::Database& db) {
        const auto statement = connection_->lend(db, history::consecutiveFailuresQuery());
        statement->bind(1, repository.description());
        statement->bind(2, consecutiveFailureWindow);
        std::int64_t failures = 0;
        while (statement->executeStep()) {
            const auto stored = statement->getColumn(0).getString();
            const auto outcome = fromRawValue<RunOutcome>(stored);
            if (!outcome) {
                history::throwRowDecodingError("outcome holds the unknown value \"" + stored +
                                               "\"");
            }
            // A run the program did not live to end neither failed nor broke the row.
            if (*outcome == RunOutcome::interrupted) {
                continue;
            }
            if (*outcome != RunOutcome::failed) {
                break;
            }
            ++failures;
        }
        return failures;
    });
}

std::int64_t HistoryStore::totalRunCount() const {
    return connection_->use(
        [](SQLite::Database& db) { return db.execAndGet(history::runCountQuery()).getInt64(); });
}

std::int64_t HistoryStore::reassign(const RepositoryID& from, const RepositoryID& to, Date since) {
    static constexpr std::pair<const char*, const char*> tables[] = {
        {"run", "startedAt"}, {"verification", "startedAt"}, {"drill", "startedAt"},
        {"logEntry", "at"},   {"openRun", "startedAt"},
    };
    const auto sinceText = formatHistoryDate(since);
    return connection_->use([&](SQLite::Database& db) {
        SQLite::Transaction transaction(db);
        std::int64_t moved = 0;
        for (const auto& [table, start] : tables) {
            SQLite::Statement update(db, fmt::format("UPDATE \"{}\" SET repositoryID = ?1 WHERE "
                                                     "repositoryID = ?2 AND {} >= ?3",
                                                     table, start));
            update.bind(1, to.description());
            update.bind(2, from.description());
            update.bind(3, sinceText);
            moved += update.exec();
        }
        transaction.commit();
        return moved;
    });
}

std::int64_t HistoryStore::prune(std::int64_t olderThanDays, std::int64_t minimumRuns, Date now) {
    using Days = std::chrono::duration<std::int64_t, std::ratio<86400>>;
    // A cutoff beyond what a Date holds stops at its limit: nothing is older than the earliest
    // Date, everything older than the latest.
    const auto cutoff =
        formatHistoryDate(dateMinus(now, Days{olderThanDays})
                              .value_or(olderThanDays > 0 ? Date::min() : Date::max()));
    return connection_->use([&](SQLite::Database& db) {
        SQLite::Transaction transaction(db);
        SQLite::Statement deleteRuns(db, history::pruneRunsQuery());
        deleteRuns.bind(1, cutoff);
        deleteRuns.bind(2, minimumRuns);
        const std::int64_t deleted = deleteRuns.exec();
        SQLite::Statement deleteLog(db, history::pruneLogQuery());
        deleteLog.bind(1, cutoff);
        deleteLog.exec();
        transaction.commit();
        return deleted;
    });
}

} // namespace stowlark
