#pragma once

#include "core/model/Repository.hpp"
#include "core/model/SourceSet.hpp"
#include "core/secrets/ResticRepositoryReference.hpp"
#include "core/system/Date.hpp"
#include "engine/command/ResticCommand.hpp"
#include "orchestration/backup/BackupRunReport.hpp"
#include "orchestration/control/LeftoverLockRemoval.hpp"
#include "orchestration/control/RetryPolicy.hpp"
#include "orchestration/control/StaleLockDetector.hpp"
#include "orchestration/progress/OperationProgress.hpp"
#include "orchestration/snapshots/ConsistencyMode.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

class BackupQueue;
class ClockProviding;
class HistoryStore;
class RepositoryResolver;
class ResticDriver;
class SnapshotService;
class UnlockAllowance;

/// BackupEngine carries out one backup of a source set to a destination, from the request to
/// the recorded report: it waits for the destination's turn in the run queue, runs attempts
/// that the retry policy spaces out, lets the run be stopped, and records exactly one run
/// report. Its functions block their caller and may be called from several threads at once;
/// runs of different destinations then proceed side by side, as the run queue allows.
class BackupEngine {
public:
    /// applicationTag is the tag every backup of this system carries, beside its source set's
    /// identifier; what proves the backups looks only at snapshots that carry it.
    static constexpr std::string_view applicationTag = "stowlark";

    /// ProgressCallback receives the run's progress on the thread that reads restic's output.
    using ProgressCallback = std::function<void(const OperationProgress&)>;

    /// BackupEngine stores its collaborators; nothing is started.
    BackupEngine(std::shared_ptr<ResticDriver> driver,
                 std::shared_ptr<const RepositoryResolver> resolver,
                 std::shared_ptr<HistoryStore> history, std::shared_ptr<BackupQueue> queue,
                 std::shared_ptr<SnapshotService> snapshots, StaleLockDetector lockDetector,
                 std::shared_ptr<const ClockProviding> clock, RetryPolicy retryPolicy,
                 std::string hostname);
    BackupEngine(const BackupEngine&) = delete;
    BackupEngine& operator=(const BackupEngine&) = delete;

    /// backUp backs the source set up to the destination, from a local snapshot when asked
    /// and one can be had, and returns the run's report once it has been recorded. It never
    /// throws: failures and stops come back in the report. A stop requested on stopToken
    /// while the run waits for its turn withdraws it; once it runs, only cancel stops it.
    BackupRunReport backUp(const SourceSet& sourceSet, const Repository& repository,
                           bool useSnapshot, ProgressCallback onProgress = {},
                           std::stop_token stopToken = {});

    /// cancel stops the destination's runs, the one under way and those still waiting for
    /// their turn; without any it does nothing. Each run ends by itself and is recorded as
    /// canceled.
    void cancel(const RepositoryID& repository);

    /// backupCommand is restic's backup command for the source set with the given paths and
    /// exclusion rules (the source set's own, adapted to how the sources are read): host,
    /// the two tags, one-file-system when the source set asks, the exclusions, "--" and the
    /// paths.
    static ResticCommand backupCommand(const SourceSet& sourceSet,
                                       const std::vector<std::string>& paths,
                                       const ExcludeRuleSet& excludes, const std::string& hostname);

private:
    /// Attempt is one attempt's input.
    struct Attempt {
        SourceSet sourceSet;
        Repository repository;
        bool useSnapshot = false;
        Date startedAt;
        ProgressCallback onProgress;
        std::int64_t number = 1;
        /// runID is the identifier of the run's record, and of its open row while it runs.
        std::string runID;
    };

    BackupRunReport runAttempts(Attempt attempt, std::stop_token stopToken);
    BackupRunReport runAttempt(const Attempt& attempt, UnlockAllowance& allowance,
                               std::stop_token stopToken);
    BackupRunReport runResticBackup(const Attempt& attempt, const ConsistencyMode& mode,
                                    const ResticRepositoryReference& reference,
                                    std::stop_token stopToken);
    BackupRunReport finishReport(BackupRunReport report, const Attempt& attempt);

    /// failureReport is a report of a run that did not succeed.
    BackupRunReport failureReport(const Attempt& attempt, RunOutcome outcome, StowlarkError error,
                                  std::int64_t attempts,
                                  const std::optional<ConsistencyMode>& mode = std::nullopt,
                                  std::optional<StaleLockDetector::Assessment> lock = {}) const;
    /// canceledReport is a failure report of a stopped run.
    BackupRunReport canceledReport(const Attempt& attempt, std::int64_t attempts) const;

    /// registerRun makes the stop source of a new run of the destination; unregisterRun
    /// forgets it.
    std::pair<std::uint64_t, std::stop_source> registerRun(const RepositoryID& repository);
    void unregisterRun(std::uint64_t key);

    const std::shared_ptr<ResticDriver> driver_;
    const std::shared_ptr<const RepositoryResolver> resolver_;
    const std::shared_ptr<HistoryStore> history_;
    const std::shared_ptr<BackupQueue> queue_;
    const std::shared_ptr<SnapshotService> snapshots_;
    const StaleLockDetector lockDetector_;
    /// leftoverLocks_ removes a lock that an ended run of this computer left, so that the
    /// backup it refused runs at once rather than waiting on it.
    const LeftoverLockRemoval leftoverLocks_;
    const std::shared_ptr<const ClockProviding> clock_;
    const RetryPolicy retryPolicy_;
    const std::string hostname_;

    struct RegisteredRun {
        RepositoryID repository;
        std::stop_source stop;
    };
    std::mutex lock_;
    /// runs_ are the runs asked for and not yet finished, waiting or running, by a key of
    /// their own: a destination may have one running and others waiting behind it.
    std::map<std::uint64_t, RegisteredRun> runs_;
    std::uint64_t nextKey_ = 0;
};

} // namespace stowlark
