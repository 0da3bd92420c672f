#pragma once

#include "core/history/HistoryOutlines.hpp"
#include "core/history/HistoryRecords.hpp"
#include "core/model/Identifiers.hpp"
#include "core/system/Date.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace SQLite {
class Statement;
}

namespace stowlark {

/// HistoryDatabaseError is a failure of the history database: an error SQLite reported
/// (with its result codes), a database whose pages are damaged, a folder or file for it that
/// cannot be made, or a stored row that cannot be read as its record.
class HistoryDatabaseError : public std::runtime_error {
public:
    enum class Kind { database, damaged, fileSystem, rowDecoding };

    HistoryDatabaseError(Kind kind, int resultCode, int extendedResultCode,
                         const std::string& message);

    Kind kind() const { return kind_; }
    /// resultCode is SQLite's primary result code; 0 for a row that cannot be read.
    int resultCode() const { return resultCode_; }
    /// extendedResultCode is SQLite's extended result code, such as a primary-key violation.
    int extendedResultCode() const { return extendedResultCode_; }

private:
    Kind kind_;
    int resultCode_;
    int extendedResultCode_;
};

/// HistoryStore keeps the runs, checks, drills and log lines in one SQLite database and
/// answers the questions the rest of the system asks of them. All reads and writes run one
/// at a time on its one connection, each blocking its caller; each write is one transaction.
/// It can be neither copied nor moved, so no store is ever left without its connection;
/// share one through a pointer.
class HistoryStore {
public:
    /// HistoryStore opens or creates the database at path, creating its folder owner-only,
    /// with the database and its journal files readable by their owner only; throws
    /// HistoryDatabaseError when it cannot. cacheKiB bounds the connection's page cache, which
    /// grows only as pages are read.
    explicit HistoryStore(const std::filesystem::path& path,
                          std::int64_t cacheKiB = defaultCacheKiB);

    /// defaultCacheKiB is room for the pages the screens' queries of a long history read, so
    /// that log lines of one level, scattered over many pages, are not read from the file
    /// again on every query.
    static constexpr std::int64_t defaultCacheKiB = 32 * 1024;
    /// busyTimeout is how long a read or write waits for another connection that holds the
    /// database (a write, a checkpoint) before it fails as busy.
    static constexpr std::chrono::milliseconds busyTimeout{5'000};

    /// inMemory is a private in-memory database with the same schema.
    static HistoryStore inMemory();

    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;
    ~HistoryStore();

    /// record inserts the record as a new row; an id already present is an error. The record of
    /// a run, check or drill takes the place of the open run of its id, if any, in the same
    /// transaction.
    void record(const RunRecord& run);
    void record(const VerificationRecord& check);
    void record(const DrillRecord& drill);
    void record(const LogEntry& entry);

    /// recordOpen writes a run that has started as open, until its own record, written with the
    /// same id, takes its place; an id already open is an error.
    void recordOpen(const OpenRunRecord& run);
    /// forgetOpenRun closes the open run of the id without a record, for a run that ended in
    /// this process without writing one; nothing when none is open.
    void forgetOpenRun(std::string_view id);
    /// openRuns is every open run, oldest start first.
    std::vector<OpenRunRecord> openRuns() const;
    /// ProcessEnded tells whether the process that ran an open run has ended.
    using ProcessEnded = std::function<bool(const ProcessIdentity&)>;
    /// closeInterruptedRuns replaces each open run whose process has ended with its record as
    /// an interrupted run, each in one transaction, and returns those records, oldest start
    /// first. By default a process has ended when this computer tells so (see
    /// ProcessIdentity::liveness); a run of another computer's process stays open.
    std::vector<RunRecord> closeInterruptedRuns();
    std::vector<RunRecord> closeInterruptedRuns(const ProcessEnded& hasEnded);

    /// log appends one redacted log line at the system's current time; a failure to write
    /// it is dropped.
    void log(LogLevel level, std::string_view category, std::string_view message,
             const std::optional<RepositoryID>& repository = std::nullopt) noexcept;

    /// recentRuns is the newest runs by start, of one destination or of all.
    std::vector<RunRecord> recentRuns(std::int64_t limit,
                                      const std::optional<RepositoryID>& repository) const;
    /// runs is every run finished at or after since, newest start first.
    std::vector<RunRecord> runs(Date since, const std::optional<RepositoryID>& repository) const;
    /// verifications is every check finished at or after since, newest finish first.
    std::vector<VerificationRecord>
    verifications(Date since, const std::optional<RepositoryID>& repository) const;
    /// drills is every drill finished at or after since, newest finish first.
    std::vector<DrillRecord> drills(Date since,
                                    const std::optional<RepositoryID>& repository) const;

    /// outlineRuns hands each run finished at or after since to each, in no set order, without
    /// making a record of it. Every field that runs(since) reads is read and checked, so a row
    /// that fails that read fails this one too. each must not use the store.
    void outlineRuns(Date since, const std::function<void(const RunOutline&)>& each) const;
    /// outlineChecks hands each check finished at or after since to each, in no set order,
    /// without making a record of it; a row holding, in a field the outline reads, a value
    /// that verifications(since) cannot read is handed without an outline. each must not use
    /// the store.
    void outlineChecks(Date since, const std::function<void(const OutcomeOutlineRow&)>& each) const;
    /// outlineDrills does the same for each drill, as drills(since) reads it.
    void outlineDrills(Date since, const std::function<void(const OutcomeOutlineRow&)>& each) const;

    /// lastSuccessfulBackup is the destination's newest backup that succeeded, with or
    /// without omissions.
    std::optional<RunRecord> lastSuccessfulBackup(const RepositoryID& repository) const;
    /// lastRun is the destination's newest run of a kind, by finish.
    std::optional<RunRecord> lastRun(RunKind kind, const RepositoryID& repository) const;
    /// lastEndedRun is the destination's newest run of a kind that ended while the program ran,
    /// by finish: an interrupted run is passed over.
    std::optional<RunRecord> lastEndedRun(RunKind kind, const RepositoryID& repository) const;
    /// lastFailure is the destination's newest run of a kind that failed with the error code
    /// (a StowlarkError's code), by finish.
    std::optional<RunRecord> lastFailure(RunKind kind, std::string_view errorCode,
                                         const RepositoryID& repository) const;
    /// lastVerification is the destination's newest check of a kind, by finish.
    std::optional<VerificationRecord> lastVerification(RunKind kind,
                                                       const RepositoryID& repository) const;
    /// lastDamageFound is the destination's newest check of a kind that failed naming damaged
    /// packs, by finish.
    std::optional<VerificationRecord> lastDamageFound(RunKind kind,
                                                      const RepositoryID& repository) const;
    /// lastReading is the destination's newest check of a kind that read the data subset
    /// ("100%": all of the stored data), by finish.
    std::optional<VerificationRecord> lastReading(RunKind kind, std::string_view dataSubset,
                                                  const RepositoryID& repository) const;
    /// lastDrill is the destination's newest drill, by finish.
    std::optional<DrillRecord> lastDrill(const RepositoryID& repository) const;

    /// lastSuccessfulBackup, lastRun, lastVerification and lastDrill as of a moment are the
    /// newest such record finished at or before it, so that what the clock has not reached
    /// yet is left out. The schedule counts from these: a record dated ahead of the clock,
    /// written before the clock was set back, would otherwise stay the newest while it lies
    /// ahead, and every run written after it would go unseen.
    std::optional<RunRecord> lastSuccessfulBackup(const RepositoryID& repository, Date asOf) const;
    std::optional<RunRecord> lastRun(RunKind kind, const RepositoryID& repository, Date asOf) const;
    std::optional<VerificationRecord> lastVerification(RunKind kind, const RepositoryID& repository,
                                                       Date asOf) const;
    std::optional<DrillRecord> lastDrill(const RepositoryID& repository, Date asOf) const;

    /// verifications is the destination's newest checks by finish, at most limit.
    std::vector<VerificationRecord> verifications(const RepositoryID& repository,
                                                  std::int64_t limit) const;
    /// drills is the destination's newest drills by finish, at most limit.
    std::vector<DrillRecord> drills(const RepositoryID& repository, std::int64_t limit) const;

    /// logEntries is the newest log lines at minimumLevel or above, from since when given.
    std::vector<LogEntry> logEntries(std::optional<Date> since, LogLevel minimumLevel,
                                     std::int64_t limit) const;

    /// logEntries is the destination's log lines of the category written from from to to,
    /// oldest first, at most limit.
    std::vector<LogEntry> logEntries(const RepositoryID& repository, std::string_view category,
                                     Date from, Date to, std::int64_t limit) const;

    /// consecutiveFailureCount is how many of the destination's newest backups failed in a
    /// row, counting at most 50; an interrupted backup is passed over, neither a failure nor an
    /// end of the row.
    std::int64_t consecutiveFailureCount(const RepositoryID& repository) const;
    /// totalRunCount is the number of stored runs.
    std::int64_t totalRunCount() const;

    /// reassign moves the rows of one destination identifier that began at or after since
    /// (runs, checks, drills, log lines and open runs) to another identifier, in one transaction;
    /// it returns the number of rows moved.
    std::int64_t reassign(const RepositoryID& from, const RepositoryID& to, Date since);

    /// prune deletes the runs finished more than olderThanDays days before now, except each
    /// destination's minimumRuns newest, and the log lines before that cutoff; it returns
    /// the number of runs deleted. Checks and drills are kept.
    std::int64_t prune(std::int64_t olderThanDays, std::int64_t minimumRuns, Date now);

private:
    struct Connection;
    explicit HistoryStore(std::unique_ptr<Connection> connection);
    static std::unique_ptr<Connection> open(const std::filesystem::path& path,
                                            std::int64_t cacheKiB);
    /// outlineOutcomes hands each row of query, finished at or after since, to each with the
    /// outline that outline reads of it.
    void
    outlineOutcomes(const std::string& query, Date since,
                    const std::function<void(const OutcomeOutlineRow&)>& each,
                    const std::function<OutcomeOutline(const SQLite::Statement&)>& outline) const;

    const std::unique_ptr<Connection> connection_;
};

} // namespace stowlark
