#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/system/Date.hpp"
#include "core/system/ProcessIdentity.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// RunKind says what ran: a backup, a check of the repository's structure or data, a
/// restore drill or a restore.
enum class RunKind { backup, structureCheck, dataCheck, restoreDrill, restore };

/// RunOutcome says how a run ended; canceled is stored as "cancelled". interrupted: the program
/// ended before the run did (killed, crashed, the computer lost power), which the program's next
/// start found; it is neither a success nor a failure.
enum class RunOutcome { succeeded, succeededWithOmissions, failed, canceled, interrupted };

/// LogLevel is the severity of a log line, in increasing order.
enum class LogLevel { debug, info, warning, error };

inline constexpr std::array allRunKinds{RunKind::backup, RunKind::structureCheck,
                                        RunKind::dataCheck, RunKind::restoreDrill,
                                        RunKind::restore};
inline constexpr std::array allRunOutcomes{RunOutcome::succeeded,
                                           RunOutcome::succeededWithOmissions, RunOutcome::failed,
                                           RunOutcome::canceled, RunOutcome::interrupted};
inline constexpr std::array allLogLevels{LogLevel::debug, LogLevel::info, LogLevel::warning,
                                         LogLevel::error};

std::string_view rawValue(RunKind kind);
std::string_view rawValue(RunOutcome outcome);
std::string_view rawValue(LogLevel level);

/// fromRawValue is the case whose raw value equals text exactly, else nothing.
template <typename E> std::optional<E> fromRawValue(std::string_view text);
template <> std::optional<RunKind> fromRawValue<RunKind>(std::string_view text);
template <> std::optional<RunOutcome> fromRawValue<RunOutcome>(std::string_view text);
template <> std::optional<LogLevel> fromRawValue<LogLevel>(std::string_view text);

/// displayName is the short name of a kind of run for people.
std::string_view displayName(RunKind kind);

/// isSuccess is true for succeeded and succeededWithOmissions.
bool isSuccess(RunOutcome outcome);

/// formatHistoryDate is the stored text of a date: UTC "yyyy-MM-dd HH:mm:ss.SSS", cut to
/// the millisecond, so that the text order of two dates is their time order.
std::string formatHistoryDate(Date date);

/// parseHistoryDate reads the stored text of a date; anything else gives nothing.
std::optional<Date> parseHistoryDate(std::string_view text);

/// RunRecord is one backup or restore run. Only the constructor redacts errorDetail.
struct RunRecord {
    static constexpr std::string_view databaseTableName = "run";

    std::string id;
    std::string repositoryID;
    std::optional<std::string> sourceSetID;
    RunKind kind = RunKind::backup;
    RunOutcome outcome = RunOutcome::succeeded;
    Date startedAt;
    Date finishedAt;
    std::optional<std::string> snapshotID;
    std::int64_t bytesProcessed = 0;
    std::int64_t bytesAdded = 0;
    std::int64_t filesNew = 0;
    std::int64_t filesChanged = 0;
    std::int64_t filesUnmodified = 0;
    std::int64_t omittedItemCount = 0;
    bool usedSnapshot = false;
    std::optional<std::string> errorCode;
    std::optional<std::string> errorDetail;
    std::int64_t attemptCount = 0;

    /// RunRecord() is an empty record whose fields a reader fills in as stored.
    RunRecord() = default;
    RunRecord(std::string id, std::string repositoryID, std::optional<std::string> sourceSetID,
              RunKind kind, RunOutcome outcome, Date startedAt, Date finishedAt,
              std::optional<std::string> snapshotID, std::int64_t bytesProcessed,
              std::int64_t bytesAdded, std::int64_t filesNew, std::int64_t filesChanged,
              std::int64_t filesUnmodified, std::int64_t omittedItemCount, bool usedSnapshot,
              std::optional<std::string> errorCode, std::optional<std::string> errorDetail,
              std::int64_t attemptCount);

    /// duration is finishedAt minus startedAt in seconds.
    double duration() const;
    /// fileCount is filesNew + filesChanged + filesUnmodified.
    std::int64_t fileCount() const;
    /// errorSentence is errorDetail without the error's structural description in brackets
    /// that ends it, kept for the diagnostics: the sentence people read, whole whatever
    /// brackets the sentence or the description's texts hold.
    std::optional<std::string> errorSentence() const;

    bool operator==(const RunRecord&) const = default;
};

/// VerificationRecord is one repository check.
struct VerificationRecord {
    static constexpr std::string_view databaseTableName = "verification";

    std::string id;
    std::string repositoryID;
    RunKind kind = RunKind::structureCheck;
    Date startedAt;
    Date finishedAt;
    std::int64_t errorCount = 0;
    std::string brokenPacks;
    std::optional<std::string> dataSubset;
    bool passed = false;

    VerificationRecord() = default;
    /// VerificationRecord joins brokenPacks with "," in list order; nothing is redacted.
    VerificationRecord(std::string id, std::string repositoryID, RunKind kind, Date startedAt,
                       Date finishedAt, std::int64_t errorCount,
                       const std::vector<std::string>& brokenPacks,
                       std::optional<std::string> dataSubset, bool passed);

    double duration() const;
    /// brokenPackList is brokenPacks split at ",", without empty pieces.
    std::vector<std::string> brokenPackList() const;

    bool operator==(const VerificationRecord&) const = default;
};

/// DrillRecord is one restore drill. Only the constructor redacts failureDetail.
struct DrillRecord {
    static constexpr std::string_view databaseTableName = "drill";

    std::string id;
    std::string repositoryID;
    std::optional<std::string> snapshotID;
    Date startedAt;
    Date finishedAt;
    std::int64_t filesTested = 0;
    std::int64_t filesMatched = 0;
    /// filesNoLongerOnDisk counts the files not compared because their original on this
    /// computer is gone or has changed since the backup.
    std::int64_t filesNoLongerOnDisk = 0;
    std::int64_t filesMismatched = 0;
    std::int64_t bytesVerified = 0;
    bool passed = false;
    std::optional<std::string> failureDetail;
    /// repositoryDamaged: restic found stored data damaged while the drill read the backup
    /// back, so the drill failed whatever it could compare.
    bool repositoryDamaged = false;
    /// filesChangedSinceBackup counts those of filesNoLongerOnDisk whose original is there but
    /// has changed since the backup; the rest are gone. Absent in records of drills that did
    /// not tell the two apart.
    std::optional<std::int64_t> filesChangedSinceBackup;

    DrillRecord() = default;
    DrillRecord(std::string id, std::string repositoryID, std::optional<std::string> snapshotID,
                Date startedAt, Date finishedAt, std::int64_t filesTested,
                std::int64_t filesMatched, std::int64_t filesNoLongerOnDisk,
                std::int64_t filesMismatched, std::int64_t bytesVerified, bool passed,
                std::optional<std::string> failureDetail, bool repositoryDamaged = false,
                std::optional<std::int64_t> filesChangedSinceBackup = std::nullopt);

    double duration() const;

    bool operator==(const DrillRecord&) const = default;
};

/// LogEntry is one line of the application log. Only the constructor redacts message.
struct LogEntry {
    static constexpr std::string_view databaseTableName = "logEntry";

    std::string id;
    Date at;
    LogLevel level = LogLevel::info;
    std::string category;
    std::string message;
    std::optional<std::string> repositoryID;

    LogEntry() = default;
    LogEntry(std::string id, Date at, LogLevel level, std::string category,
             std::string_view message, std::optional<std::string> repositoryID);

    bool operator==(const LogEntry&) const = default;
};

/// OpenRunRecord is a run that has started and not ended, written as it starts so that a run
/// the program did not live to record is still known at its next start: the run's own record
/// takes its place when it ends.
struct OpenRunRecord {
    static constexpr std::string_view databaseTableName = "openRun";

    /// id is the identifier the run's own record will have.
    std::string id;
    std::string repositoryID;
    std::optional<std::string> sourceSetID;
    RunKind kind = RunKind::backup;
    Date startedAt;
    /// process is the program's process that runs it.
    ProcessIdentity process;

    /// interruptedRecord is the run's record once its process is found to have ended before
    /// it: dated at its start, as its end is not known, with nothing counted.
    RunRecord interruptedRecord() const;

    bool operator==(const OpenRunRecord&) const = default;
};

void to_json(Json& out, RunKind kind);
void from_json(const Json& in, RunKind& kind);
void to_json(Json& out, RunOutcome outcome);
/// from_json of an outcome also accepts "canceled" for canceled.
void from_json(const Json& in, RunOutcome& outcome);
void to_json(Json& out, LogLevel level);
void from_json(const Json& in, LogLevel& level);

// Keyed coding of the records: members named after the fields, dates in their stored text.
void to_json(Json& out, const RunRecord& record);
void from_json(const Json& in, RunRecord& record);
void to_json(Json& out, const VerificationRecord& record);
void from_json(const Json& in, VerificationRecord& record);
void to_json(Json& out, const DrillRecord& record);
void from_json(const Json& in, DrillRecord& record);
void to_json(Json& out, const LogEntry& entry);
void from_json(const Json& in, LogEntry& entry);

} // namespace stowlark
