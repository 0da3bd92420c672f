#pragma once

#include "core/exclusions/CloudStorageDetector.hpp"
#include "core/history/HistoryRecords.hpp"
#include "core/system/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// damagedDataErrorCode is the stored code of the error a run fails with when restic finds
/// the stored data damaged.
inline constexpr std::string_view damagedDataErrorCode = "corrupted_pack";

/// fullDataSubset is the data subset of a check that read all of the stored data back.
inline constexpr std::string_view fullDataSubset = "100%";

/// GoodCopy is another destination that is healthy, and when its last backup finished.
struct GoodCopy {
    std::string repositoryName;
    Date lastBackup;

    bool operator==(const GoodCopy&) const = default;
};

/// HealthInputs are the facts about one destination that the health monitor judges. Times
/// are absolute, ages in seconds, intervals in whole days, sizes in bytes. The defaults are
/// the facts that call for no finding, apart from what an absent record means.
struct HealthInputs {
    /// repositoryName is quoted in every sentence.
    std::string repositoryName;
    /// knownHost is the name ssh files an SFTP destination's host key under, which the fix
    /// of a changed key names; empty for other kinds.
    std::string knownHost;
    bool isPaused = false;
    /// backedUpFromHere: a source set of this computer lists the destination. One that none
    /// lists is kept for restoring: missing backups are no fault of it, only what it holds is
    /// judged.
    bool backedUpFromHere = true;
    /// awaitsFolders: this computer is to back up into the destination, but no folder is
    /// chosen for it yet, so no backup can run.
    bool awaitsFolders = false;
    /// destinationAddedAt is when the destination was created or connected on this computer,
    /// when known: until its first backup has had time to run, it waits for it.
    std::optional<Date> destinationAddedAt;
    /// lastSuccessfulBackup is the finish of the last backup that succeeded, with or without
    /// omissions.
    std::optional<Date> lastSuccessfulBackup;
    /// consecutiveBackupFailures counts the failed backups since the last success.
    std::int64_t consecutiveBackupFailures = 0;
    /// lastBackupOmittedCount, lastBackupFileCount and lastBackupUsedSnapshot describe the
    /// last successful backup.
    std::int64_t lastBackupOmittedCount = 0;
    std::optional<std::int64_t> lastBackupFileCount;
    std::optional<bool> lastBackupUsedSnapshot;
    std::optional<VerificationRecord> lastStructureCheck;
    std::optional<VerificationRecord> lastDataCheck;
    std::optional<DrillRecord> lastDrill;
    /// lastFailedDrill is, when the last drill neither passed nor failed, the newest that
    /// failed with none passed since: a failure stays told until a restore test passes.
    std::optional<DrillRecord> lastFailedDrill;
    /// lastDamageFound is the newest data check that named damaged packs, and
    /// lastFullDataCheck the newest that read all of the stored data: damage found stands
    /// until a full read passes after it, since a sample that passes may simply not have read
    /// the damaged packs.
    std::optional<VerificationRecord> lastDamageFound;
    std::optional<VerificationRecord> lastFullDataCheck;
    /// lastBackupFailure is the newest backup that ended while the program ran (an interrupted
    /// one is passed over), when it failed (and, before any succeeded, so that a destination
    /// that never completed one tells why).
    std::optional<RunRecord> lastBackupFailure;
    /// lastCheckNotRun is the newest check or restore drill that could not read the
    /// repository (a wrong password, a locked keyring, no repository there, out of reach),
    /// when no run has opened the repository since: no check or drill that ran, and no backup
    /// that succeeded.
    std::optional<RunRecord> lastCheckNotRun;
    /// lastLockedRestore is the newest restore that a lock refused.
    std::optional<RunRecord> lastLockedRestore;
    /// lastDamagedRestore is the newest restore that failed because restic found the stored
    /// data damaged: damage seen, which the checks' samples may have missed.
    std::optional<RunRecord> lastDamagedRestore;
    bool destinationReachable = true;
    /// destinationAnswers: the destination's folder is not told as hanging: the last read of
    /// its free space came back, or is still under way within the reader's bound. One on a
    /// network mount whose server is gone does not answer, and every call there hangs.
    bool destinationAnswers = true;
    /// secondsWithoutProgress is, while a backup to the destination runs, how long it has
    /// reported no progress; absent while none runs.
    std::optional<double> secondsWithoutProgress;
    /// destinationSyncService is the cloud-sync service whose folder holds the destination.
    std::optional<CloudStorageDetector::Service> destinationSyncService;
    std::optional<std::int64_t> freeBytesAtDestination;
    std::optional<std::int64_t> estimatedBackupSize;
    std::int64_t structureCheckIntervalDays = 0;
    std::int64_t dataCheckIntervalDays = 0;
    std::int64_t drillIntervalDays = 0;
    /// healthyCopiesElsewhere are the user's other destinations that are healthy.
    std::vector<GoodCopy> healthyCopiesElsewhere;
    /// passwordMissing: no password is saved for the destination, so nothing runs there
    /// until one is entered.
    bool passwordMissing = false;

    bool operator==(const HealthInputs&) const = default;
};

} // namespace stowlark
