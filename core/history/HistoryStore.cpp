#include "core/history/HistoryStore.hpp"

#include "core/history/HistoryRows.hpp"
#include "core/model/Uuid.hpp"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace stowlark {

using history::RowMapping;
using history::selectStatement;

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

// The runs every destination keeps however old they are.
constexpr const char* runsToKeep = "SELECT id FROM (\n"
                                   "  SELECT id, ROW_NUMBER() OVER (PARTITION BY repositoryID "
                                   "ORDER BY finishedAt DESC) AS rank\n"
                                   "  FROM run\n"
                                   ") WHERE rank <= ?";

constexpr int consecutiveFailureWindow = 50;

HistoryDatabaseError databaseError(const SQLite::Exception& error) {
    return HistoryDatabaseError(HistoryDatabaseError::Kind::database, error.getErrorCode(),
                                error.getExtendedErrorCode(), error.what());
}

// Creates the database file owner-only before SQLite first opens it, and narrows an older
// file and its journal companions: SQLite gives the -wal and -shm files it creates the main
// file's permissions, so they too are owner-only from the moment they exist.
void prepareOwnerOnlyFiles(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        ::chmod((path.string() + suffix).c_str(), 0600);
    }
}

void migrate(SQLite::Database& database) {
    database.exec(migrationTable);
    SQLite::Statement applied(database,
                              "SELECT COUNT(*) FROM \"migration\" WHERE identifier = 'v1'");
    applied.executeStep();
    // Identifiers this version does not know come from a newer version that kept v1's
    // tables; the store opens such a database as it stands.
    if (applied.getColumn(0).getInt64() > 0) {
        return;
    }
    SQLite::Transaction transaction(database);
    database.exec(migrationV1);
    database.exec("INSERT INTO \"migration\" (identifier) VALUES ('v1')");
    transaction.commit();
}

std::string levelsAtOrAbove(LogLevel minimum) {
    std::string list;
    for (const auto level : allLogLevels) {
        if (static_cast<int>(level) >= static_cast<int>(minimum)) {
            list += fmt::format("{}'{}'", list.empty() ? "" : ", ", rawValue(level));
        }
    }
    return list;
}

} // namespace

HistoryDatabaseError::HistoryDatabaseError(Kind kind, int resultCode, int extendedResultCode,
                                           const std::string& message)
    : std::runtime_error(message), kind_(kind), resultCode_(resultCode),
      extendedResultCode_(extendedResultCode) {}

/// Connection is the store's one SQLite connection; its mutex makes every use of it run
/// one at a time.
struct HistoryStore::Connection {
    explicit Connection(const std::string& filename)
        : database(filename, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {}

    std::mutex mutex;
    SQLite::Database database;

    template <typename Work> auto use(Work&& work) {
        std::lock_guard lock(mutex);
        try {
            return work(database);
        } catch (const SQLite::Exception& error) {
            throw databaseError(error);
        }
    }

    template <typename Record, typename Bind>
    std::vector<Record> select(const std::string& rest, Bind&& bind) {
        return use([&](SQLite::Database& db) {
            SQLite::Statement statement(db, selectStatement<Record>(rest));
            bind(statement);
            std::vector<Record> records;
            while (statement.executeStep()) {
                records.push_back(RowMapping<Record>::read(statement));
            }
            return records;
        });
    }

    template <typename Record, typename Bind>
    std::optional<Record> selectFirst(const std::string& rest, Bind&& bind) {
        auto records = select<Record>(rest + " LIMIT 1", std::forward<Bind>(bind));
        if (records.empty()) {
            return std::nullopt;
        }
        return std::move(records.front());
    }

    template <typename Record> void insert(const Record& record) {
        use([&](SQLite::Database& db) {
            SQLite::Transaction transaction(db);
            SQLite::Statement statement(db, history::insertStatement<Record>());
            RowMapping<Record>::bind(statement, record);
            statement.exec();
            transaction.commit();
        });
    }
};

HistoryStore::HistoryStore(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    prepareOwnerOnlyFiles(path);
    try {
        auto connection = std::make_unique<Connection>(path.string());
        for (const char* setUp : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL",
                                  "PRAGMA foreign_keys = ON"}) {
            connection->database.exec(setUp);
        }
        migrate(connection->database);
        connection_ = std::move(connection);
    } catch (const SQLite::Exception& error) {
        throw databaseError(error);
    }
    ::chmod(path.c_str(), 0600);
}

HistoryStore::HistoryStore(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

HistoryStore HistoryStore::inMemory() {
    try {
        auto connection = std::make_unique<Connection>(":memory:");
        migrate(connection->database);
        return HistoryStore(std::move(connection));
    } catch (const SQLite::Exception& error) {
        throw databaseError(error);
    }
}

HistoryStore::HistoryStore(HistoryStore&&) noexcept = default;
HistoryStore& HistoryStore::operator=(HistoryStore&&) noexcept = default;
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

std::vector<RunRecord>
HistoryStore::recentRuns(std::int64_t limit, const std::optional<RepositoryID>& repository) const {
    const std::string filter = repository ? "WHERE repositoryID = ? " : "";
    return connection_->select<RunRecord>(
        filter + "ORDER BY startedAt DESC LIMIT ?", [&](SQLite::Statement& statement) {
            int index = 1;
            if (repository) {
                statement.bind(index++, repository->description());
            }
            statement.bind(index, limit);
        });
}

namespace {

// sinceBinder binds the start date and, when given, the destination of a "since" query.
auto sinceBinder(Date since, const std::optional<RepositoryID>& repository) {
    return [since, repository](SQLite::Statement& statement) {
        statement.bind(1, formatHistoryDate(since));
        if (repository) {
            statement.bind(2, repository->description());
        }
    };
}

std::string sinceFilter(const std::optional<RepositoryID>& repository, const char* order) {
    return fmt::format("WHERE finishedAt >= ?{} ORDER BY {} DESC",
                       repository ? " AND repositoryID = ?" : "", order);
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

std::vector<RunRecord> HistoryStore::runs(Date since,
                                          const std::optional<RepositoryID>& repository) const {
    return connection_->select<RunRecord>(sinceFilter(repository, "startedAt"),
                                          sinceBinder(since, repository));
}

std::vector<VerificationRecord>
HistoryStore::verifications(Date since, const std::optional<RepositoryID>& repository) const {
    return connection_->select<VerificationRecord>(sinceFilter(repository, "finishedAt"),
                                                   sinceBinder(since, repository));
}

std::vector<DrillRecord> HistoryStore::drills(Date since,
                                              const std::optional<RepositoryID>& repository) const {
    return connection_->select<DrillRecord>(sinceFilter(repository, "finishedAt"),
                                            sinceBinder(since, repository));
}

std::optional<RunRecord> HistoryStore::lastSuccessfulBackup(const RepositoryID& repository) const {
    return connection_->selectFirst<RunRecord>(
        "WHERE repositoryID = ? AND kind = 'backup' "
        "AND outcome IN ('succeeded', 'succeededWithOmissions') ORDER BY finishedAt DESC",
        repositoryBinder(repository));
}

std::optional<RunRecord> HistoryStore::lastRun(RunKind kind, const RepositoryID& repository) const {
    return connection_->selectFirst<RunRecord>(
        "WHERE repositoryID = ? AND kind = ? ORDER BY finishedAt DESC",
        repositoryAndKindBinder(repository, kind));
}

std::optional<VerificationRecord>
HistoryStore::lastVerification(RunKind kind, const RepositoryID& repository) const {
    return connection_->selectFirst<VerificationRecord>(
        "WHERE repositoryID = ? AND kind = ? ORDER BY finishedAt DESC",
        repositoryAndKindBinder(repository, kind));
}

std::optional<DrillRecord> HistoryStore::lastDrill(const RepositoryID& repository) const {
    return connection_->selectFirst<DrillRecord>("WHERE repositoryID = ? ORDER BY finishedAt DESC",
                                                 repositoryBinder(repository));
}

std::vector<VerificationRecord> HistoryStore::verifications(const RepositoryID& repository,
                                                            std::int64_t limit) const {
    return connection_->select<VerificationRecord>(
        "WHERE repositoryID = ? ORDER BY finishedAt DESC LIMIT ?",
        repositoryAndLimitBinder(repository, limit));
}

std::vector<DrillRecord> HistoryStore::drills(const RepositoryID& repository,
                                              std::int64_t limit) const {
    return connection_->select<DrillRecord>(
        "WHERE repositoryID = ? ORDER BY finishedAt DESC LIMIT ?",
        repositoryAndLimitBinder(repository, limit));
}

std::vector<LogEntry> HistoryStore::logEntries(std::optional<Date> since, LogLevel minimumLevel,
                                               std::int64_t limit) const {
    const auto filter = fmt::format("WHERE level IN ({}){} ORDER BY at DESC LIMIT ?",
                                    levelsAtOrAbove(minimumLevel), since ? " AND at >= ?" : "");
    return connection_->select<LogEntry>(filter, [&](SQLite::Statement& statement) {
        int index = 1;
        if (since) {
            statement.bind(index++, formatHistoryDate(*since));
        }
        statement.bind(index, limit);
    });
}

std::int64_t HistoryStore::consecutiveFailureCount(const RepositoryID& repository) const {
    return connection_->use([&](SQLite::Database& db) {
        SQLite::Statement statement(
            db, "SELECT outcome FROM run WHERE repositoryID = ? AND kind = 'backup' "
                "ORDER BY finishedAt DESC LIMIT ?");
        statement.bind(1, repository.description());
        statement.bind(2, consecutiveFailureWindow);
        std::int64_t failures = 0;
        while (statement.executeStep()) {
            const auto stored = statement.getColumn(0).getString();
            const auto outcome = fromRawValue<RunOutcome>(stored);
            if (!outcome) {
                history::throwRowDecodingError("outcome holds the unknown value \"" + stored +
                                               "\"");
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
        [](SQLite::Database& db) { return db.execAndGet("SELECT COUNT(*) FROM run").getInt64(); });
}

std::int64_t HistoryStore::prune(std::int64_t olderThanDays, std::int64_t minimumRuns, Date now) {
    const auto cutoff = formatHistoryDate(now - std::chrono::duration_cast<Date::duration>(
                                                    std::chrono::seconds(olderThanDays * 86400)));
    return connection_->use([&](SQLite::Database& db) {
        SQLite::Transaction transaction(db);
        SQLite::Statement deleteRuns(
            db, fmt::format("DELETE FROM run WHERE finishedAt < ? AND id NOT IN ({})", runsToKeep));
        deleteRuns.bind(1, cutoff);
        deleteRuns.bind(2, minimumRuns);
        const std::int64_t deleted = deleteRuns.exec();
        SQLite::Statement deleteLog(db, "DELETE FROM logEntry WHERE at < ?");
        deleteLog.bind(1, cutoff);
        deleteLog.exec();
        transaction.commit();
        return deleted;
    });
}

} // namespace stowlark
