#pragma once

#include "core/history/ActivitySentences.hpp"
#include "core/history/HistoryRecords.hpp"
#include "core/model/Repository.hpp"
#include "core/model/SourceSet.hpp"
#include "core/model/StowlarkError.hpp"
#include "orchestration/control/StaleLockRemoval.hpp"
#include "orchestration/progress/OperationProgress.hpp"
#include "proof/health/HealthAssessment.hpp"
#include "proof/timeline/ProofTimeline.hpp"
#include "setup/destinations/FullDiskAccess.hpp"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace stowlark {

/// SkippedFiles are the items a backup could not read: the first ones by path, and how many
/// more there were.
struct SkippedFiles {
    std::vector<std::string> listed;
    std::int64_t more = 0;

    bool operator==(const SkippedFiles&) const = default;
};

/// BackupEnding is how a backup ended: its verdict, and the error that ended it, if one did.
struct BackupEnding {
    RunVerdict verdict = RunVerdict::passed;
    std::optional<StowlarkError> error;

    bool operator==(const BackupEnding&) const = default;
};

/// AppModelState is what the application model publishes: a plain value that every screen,
/// the tray item and the settings window read whole after each change signal.
struct AppModelState {
    /// repositories are the configured destinations, in configuration order.
    std::vector<Repository> repositories;
    /// sourceSets are the configured source sets, in configuration order.
    std::vector<SourceSet> sourceSets;
    /// awaitingFolders are, while there is no source set, the destinations the first one made
    /// is to back up into.
    std::unordered_set<RepositoryID> awaitingFolders;
    std::unordered_map<RepositoryID, HealthAssessment> assessments;
    /// fullReadRepositories are the destinations whose deep check reads all of the stored
    /// data, since damage found there stands.
    std::unordered_set<RepositoryID> fullReadRepositories;
    /// passwordRefusedRepositories are the destinations whose saved password did not open them
    /// at their last backups, check or drill: their cards offer to enter the password.
    std::unordered_set<RepositoryID> passwordRefusedRepositories;
    /// staleLocks are the locks restic counts stale found on destinations whose last run a
    /// lock refused, the longest unrenewed of each: their cards offer to remove it.
    std::unordered_map<RepositoryID, StaleLockRemoval::Lock> staleLocks;
    /// recentActivity is the newest runs of all destinations, newest first.
    std::vector<RunRecord> recentActivity;
    /// historyRead is whether a refresh has read the history since the model started. Until
    /// then the history's parts of the state are empty because they are not known yet, not
    /// because the history holds nothing.
    bool historyRead = false;
    /// timeline is the 30-day proof timeline over all configured destinations.
    ProofTimeline timeline;
    /// lastBackupByRepository is the finish of each destination's last successful backup.
    std::unordered_map<RepositoryID, Date> lastBackupByRepository;
    std::unordered_map<RepositoryID, ProofTimeline> timelineByRepository;
    /// progress is the latest progress of each running backup.
    std::unordered_map<RepositoryID, OperationProgress> progress;
    /// runningRepositories are the destinations with a backup in flight.
    std::unordered_set<RepositoryID> runningRepositories;
    /// activity is what each busy destination is doing; at most one task per destination.
    std::unordered_map<RepositoryID, RepositoryActivity> activity;
    /// lastOutcome is how the last check or drill started in this run ended, or why the last
    /// start the user asked for did not start.
    std::unordered_map<RepositoryID, ActivityOutcome> lastOutcome;
    /// skippedFiles are what the last backup to each destination, in this run, could not read.
    std::unordered_map<RepositoryID, SkippedFiles> skippedFiles;
    /// fullDiskAccess is whether the application itself reads the guarded folders.
    FullDiskAccess::Status fullDiskAccess = FullDiskAccess::Status::unknown;
    /// engineFullDiskAccess is whether the backup engine it starts does too.
    FullDiskAccess::Status engineFullDiskAccess = FullDiskAccess::Status::unknown;
    /// lastError is the error of the last finished backup.
    std::optional<StowlarkError> lastError;
    /// backupEndings are how the last backup to each destination, in this run, ended.
    std::unordered_map<RepositoryID, BackupEnding> backupEndings;
    /// pausedUntil is the global pause of scheduled backups; kept in memory only.
    std::optional<Date> pausedUntil;
    /// needsOnboarding is true while first-run onboarding is to be shown.
    bool needsOnboarding = false;
};

} // namespace stowlark
