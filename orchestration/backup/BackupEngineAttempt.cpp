#include "orchestration/backup/BackupEngine.hpp"

#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "engine/output/BackupResult.hpp"
#include "orchestration/progress/ProgressTracker.hpp"
#include "orchestration/snapshots/SnapshotService.hpp"

namespace stowlark {

ResticCommand BackupEngine::backupCommand(const SourceSet& sourceSet,
                                          const std::vector<std::string>& paths,
                                          const ExcludeRuleSet& excludes,
                                          const std::string& hostname) {
    return ResticCommand::backup(paths, excludes,
                                 {std::string(applicationTag), sourceSet.id.description()},
                                 hostname, sourceSet.stayOnOneFileSystem, false, false);
}

BackupRunReport BackupEngine::runAttempt(const Attempt& attempt, UnlockAllowance& allowance,
                                         std::stop_token stopToken) {
    // 1. The destination's reference; without it nothing else is tried.
    std::optional<ResticRepositoryReference> reference;
    try {
        reference = resolver_->reference(attempt.repository, allowance, stopToken);
    } catch (const StowlarkError& error) {
        // A stop while the keyring is asked is a cancel like any other.
        return failureReport(attempt,
                             error.is<StowlarkError::Canceled>() ? RunOutcome::canceled
                                                                 : RunOutcome::failed,
                             error, attempt.number);
    } catch (...) {
        return failureReport(attempt, RunOutcome::failed,
                             StowlarkError::wrongPassword(attempt.repository.resticLocation()),
                             attempt.number);
    }
    // 2. to 4. How the sources are read; a snapshot begun is always ended.
    const auto mode = attempt.useSnapshot
                          ? snapshots_->begin(attempt.sourceSet.paths)
                          : ConsistencyMode::liveFilesystem("snapshots are disabled for this run");
    auto report = runResticBackup(attempt, mode, *reference, std::move(stopToken));
    snapshots_->end(mode);
    return report;
}

BackupRunReport BackupEngine::runResticBackup(const Attempt& attempt, const ConsistencyMode& mode,
                                              const ResticRepositoryReference& reference,
                                              std::stop_token stopToken) {
    // 1. and 2. Paths and exclusions, into the snapshot when there is one; a path the
    // snapshot cannot hold is read from the live disk.
    std::vector<std::string> paths = attempt.sourceSet.paths;
    if (const auto* snapshot = mode.get_if<ConsistencyMode::Snapshot>()) {
        for (auto& path : paths) {
            path = snapshots_->translate(path, snapshot->snapshot).value_or(path);
        }
    }
    const auto excludes = snapshots_->excludes(attempt.sourceSet.excludes, mode);
    // 3. to 7. The run, with the driver's own settings for a backup and the progress relay.
    ProgressTracker tracker(clock_);
    ResticDriver::RunParameters parameters;
    parameters.repository = reference;
    parameters.stoppingOnPermanentFailure = true;
    if (attempt.onProgress) {
        parameters.onMessage = [&](const ResticMessage& message) {
            ResticDriver::forwardProgress(message, [&](const ResticStatus& status) {
                attempt.onProgress(tracker.update(status));
            });
        };
    }
    std::optional<StowlarkError> failure;
    try {
        const auto command = backupCommand(attempt.sourceSet, paths, excludes, hostname_);
        auto run = driver_->run(command, parameters, stopToken);
        // A lock that an ended run of this computer left is nobody's: once it is removed the
        // backup runs again at once, with no pause and no attempt of its own.
        if (run.error && leftoverLocks_.removeIfAbandoned(*run.error, attempt.repository, reference,
                                                          "backup", stopToken)) {
            run = driver_->run(command, std::move(parameters), std::move(stopToken));
        }
        // 9. and 10. restic's counts and what it could not read; a run that ended in
        // another error, or without a summary, throws that error.
        const auto result =
            makeBackupResult(run.error, run.messages, run.outcome.duration, run.unkeptItemErrors);
        BackupRunReport report;
        report.repositoryID = attempt.repository.id;
        report.sourceSetID = attempt.sourceSet.id;
        report.outcome =
            result.wasIncomplete() ? RunOutcome::succeededWithOmissions : RunOutcome::succeeded;
        report.startedAt = attempt.startedAt;
        report.finishedAt = clock_->now();
        report.snapshotID = result.snapshotID;
        report.bytesProcessed = result.bytesProcessed;
        report.bytesAdded = result.bytesAdded;
        report.filesNew = result.filesNew;
        report.filesChanged = result.filesChanged;
        report.filesUnmodified = result.filesUnmodified;
        report.omittedItems = result.unreadableItems;
        report.moreOmittedItems = result.moreUnreadableItems;
        report.usedSnapshot = mode.isConsistent();
        report.consistencyWarning = mode.warning();
        report.snapshotWasPossible = mode.snapshotWasPossible();
        report.attempts = attempt.number;
        return report;
    } catch (const StowlarkError& error) {
        failure = error;
    } catch (const std::exception& error) {
        failure = StowlarkError::resticFailed(-1, error.what());
    } catch (...) {
        failure = StowlarkError::resticFailed(-1, "an unknown failure while running restic");
    }
    // 11. The failure, with the verdict on the lock that refused the run.
    std::optional<StaleLockDetector::Assessment> lock;
    if (const auto* locked = failure->getIf<StowlarkError::RepositoryLocked>()) {
        lock = lockDetector_.assess(locked->info);
    }
    const auto outcome =
        failure->is<StowlarkError::Canceled>() ? RunOutcome::canceled : RunOutcome::failed;
    return failureReport(attempt, outcome, std::move(*failure), attempt.number, mode,
                         std::move(lock));
}

} // namespace stowlark
