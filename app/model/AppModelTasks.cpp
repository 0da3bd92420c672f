// AppModel: the backup, check and drill tasks.
#include "app/model/AppModel.hpp"

#include "app/model/BackupRoutes.hpp"
#include "app/model/CheckPolicy.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/RunVerdict.hpp"
#include "core/secrets/CredentialStoring.hpp"
#include "core/system/Clock.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "orchestration/backup/BackupEngine.hpp"
#include "orchestration/scheduling/DeferralReason.hpp"
#include "orchestration/snapshots/SnapshotService.hpp"
#include "proof/drills/RestoreDrill.hpp"
#include "proof/verification/ProofNotRun.hpp"
#include "setup/diagnostics/UsageTelemetry.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace stowlark {

namespace {

constexpr double drillTimeout = 1800;

// endedBy is the outcome of a check or drill that an error ended, told in the error's own
// sentence: stopped, did not run, or damage met.
ActivityOutcome endedBy(const StowlarkError& error, Date now) {
    return {error.plainEnglishMessage(), verdictOf(error), now};
}

// passwordMissingSentence is what a start the user asked for says when no password is saved.
std::string passwordMissingSentence() {
    const auto missing = StowlarkError::passwordMissing({});
    return missing.plainEnglishMessage() + " " + missing.suggestedFix();
}

// passwordIsMissing is whether the keyring says that no password is saved for the
// destination. It never asks to unlock the keyring: a keyring that cannot tell now leaves it
// to the run, which asks once and records its error.
bool passwordIsMissing(const CredentialStoring& credentials, const RepositoryID& repository,
                       std::stop_token stopToken) {
    try {
        return !credentials.secret(SecretKind::repositoryPassword, repository, stopToken);
    } catch (const std::exception&) {
        return false;
    }
}

// madeProgress is whether restic's counts moved between two reports. The rate and the estimate
// are left out: they change as time passes, whether or not anything was done.
bool madeProgress(const OperationProgress& before, const OperationProgress& after) {
    return before.filesDone != after.filesDone || before.bytesDone != after.bytesDone ||
           before.totalFiles != after.totalFiles || before.totalBytes != after.totalBytes ||
           before.errorCount != after.errorCount;
}

// leftRunningSentence says why nothing new starts on a destination that still holds a restic
// an ended run left running, and what to check.
std::string leftRunningSentence(const Repository& repository) {
    return fmt::format("The backup engine of the last run on “{}” was stopped but has not ended "
                       "yet: it waits for the destination to answer, and nothing new starts there "
                       "until it has. Check that the disk or network share the destination lies "
                       "on is connected and that its server is running.",
                       repository.name);
}

} // namespace

void AppModel::backUpNow(const std::optional<Repository>& repository) {
    const auto targets = repository ? std::vector<Repository>{*repository} : state_.repositories;
    for (const auto& target : targets) {
        // Only a source set that lists the destination is backed up to it: another set's
        // folders have no business there.
        const auto& sets = state_.sourceSets;
        const auto sourceSet = std::ranges::find_if(
            sets, [&](const SourceSet& set) { return set.backsUpInto(target.id); });
        const bool noFolder = awaitsFolders(state_, target.id);
        // A destination named by its own card runs even when paused.
        const bool paused = !repository && target.isPaused;
        if (sourceSet == sets.end() || noFolder || paused) {
            // A paused destination is skipped, a backup kept for restoring is left alone, and
            // one with no folder to back up waits for one; every destination the press reached
            // says why nothing runs, on its card, since a press that changes nothing on screen
            // reads as one not taken.
            const auto why = paused     ? pausedSentence(target)
                             : noFolder ? noFolderChosenSentence(target)
                                        : keptForRestoringSentence(target);
            history_->log(LogLevel::info, paused ? "destinations" : "sources", why, target.id);
            publish([&](AppModelState& state) {
                state.lastOutcome.insert_or_assign(
                    target.id, ActivityOutcome{why, RunVerdict::notRun, options_.clock->now()});
            });
            continue;
        }
        startBackup(*sourceSet, target);
    }
}

std::string AppModel::pausedSentence(const Repository& repository) {
    return fmt::format("Nothing was backed up into “{}”: its backups are paused.", repository.name);
}

std::string AppModel::keptForRestoringSentence(const Repository& repository) {
    return fmt::format("Nothing was backed up: this computer does not back up into “{}”, which "
                       "is kept for restoring. Press Back up here to back up into it too.",
                       repository.name);
}

std::string AppModel::noFolderChosenSentence(const Repository& repository) {
    return fmt::format("No folder is chosen to back up yet. Choose folders under What to back up: "
                       "they will be backed up into “{}”.",
                       repository.name);
}

std::optional<std::string> AppModel::absentDiskSentence(const Repository& repository) const {
    if (isDiskConnected(repository) != false) {
        return std::nullopt;
    }
    return DeferralReason::destinationNotConnected(repository.name).explanation() +
           " Connect the disk and try again.";
}

void AppModel::tellNotStarted(const Repository& repository, RunKind kind, const std::string& why) {
    history_->log(
        LogLevel::info, "destinations",
        fmt::format("{} of “{}” not started: {}", displayName(kind), repository.name, why),
        repository.id);
    publish([&](AppModelState& state) {
        state.lastOutcome.insert_or_assign(
            repository.id, ActivityOutcome{why, RunVerdict::notRun, options_.clock->now()});
    });
}

bool AppModel::admitsStart(const Repository& repository, RunKind kind, StartedBy startedBy) {
    // Quit is stopping every run: one started now would only be recorded as stopped.
    if (quitting_) {
        return false;
    }
    const bool byUser = startedBy == StartedBy::user;
    if (const auto absent = absentDiskSentence(repository)) {
        if (byUser) {
            tellNotStarted(repository, kind, *absent);
        }
        return false;
    }
    if (passwordMissing_.contains(repository.id)) {
        if (byUser) {
            tellNotStarted(repository, kind, passwordMissingSentence());
        }
        return false;
    }
    // A second restic would only hang beside the first in the call that holds it.
    if (driver_->isLeftRunning(repository.resticLocation())) {
        if (byUser) {
            tellNotStarted(repository, kind, leftRunningSentence(repository));
        }
        return false;
    }
    if (byUser) {
        noteMended(repository.id, Mender::userStart);
    }
    return true;
}

void AppModel::startBackup(const SourceSet& sourceSet, const Repository& repository,
                           StartedBy startedBy) {
    const auto& id = repository.id;
    if (state_.runningRepositories.contains(id) || state_.activity.contains(id) ||
        !admitsStart(repository, RunKind::backup, startedBy)) {
        return;
    }
    const auto token = backupTasks_.begin(id);
    const std::stop_source userStop;
    backupStops_.insert_or_assign(id, userStop);
    // Opening the repository comes before restic's first report, and counts as progress.
    progressAt_.insert_or_assign(id, options_.awakeClock->now());
    heldUpNoted_.erase(id);
    publish([&](AppModelState& state) {
        state.runningRepositories.insert(id);
        state.activity.insert_or_assign(id, RepositoryActivity::backingUp());
        state.lastOutcome.erase(id);
    });
    BackupEngine::ProgressCallback onProgress = [this, post = work_.poster(), id,
                                                 token](const OperationProgress& progress) {
        post([this, id, token, progress] { applyProgress(id, token, progress); });
    };
    work_.run(
        [engine = engine_, credentials = credentials_, sourceSet, repository, onProgress,
         userStop](std::stop_token stopToken) -> std::optional<BackupRunReport> {
            if (passwordIsMissing(*credentials, repository.id, stopToken)) {
                return std::nullopt;
            }
            // Quit stops this task, the user's Stop the backup alone; either, asked before the
            // engine admitted the run, withdraws it, and once admitted cancels it, so that
            // restic is interrupted and the run recorded as stopped.
            std::stop_source stop;
            const std::stop_callback byQuit(stopToken, [&stop] { stop.request_stop(); });
            const std::stop_callback byUser(userStop.get_token(), [&stop] { stop.request_stop(); });
            const std::stop_callback cancelOnStop(
                stop.get_token(), [&engine, &repository] { engine->cancel(repository.id); });
            return engine->backUp(sourceSet, repository, true, onProgress, stop.get_token());
        },
        [this, repository, token, startedBy](const std::optional<BackupRunReport>& report) {
            if (!backupTasks_.finish(repository.id, token)) {
                return;
            }
            backupStops_.erase(repository.id);
            if (report) {
                finishBackup(repository, *report);
            } else {
                foundPasswordMissing(repository, RunKind::backup, startedBy);
            }
        });
}

void AppModel::stopBackup(const RepositoryID& repository) {
    if (const auto found = backupStops_.find(repository); found != backupStops_.end()) {
        found->second.request_stop();
        // Told at once: restic may take its grace to end, and the run's record clears the mark
        // with the activity it is part of.
        const auto activity = state_.activity.find(repository);
        if (activity != state_.activity.end() &&
            activity->second.get_if<RepositoryActivity::BackingUp>() != nullptr &&
            !activity->second.isStoppingBackup()) {
            publish([&](AppModelState& state) {
                state.activity.insert_or_assign(repository, RepositoryActivity::stoppingBackup());
            });
        }
    }
    engine_->cancel(repository);
}

void AppModel::applyProgress(const RepositoryID& repository, std::uint64_t token,
                             const OperationProgress& progress) {
    // A value that arrives after its backup finished would bring back a finished entry.
    if (!backupTasks_.isCurrent(repository, token)) {
        return;
    }
    const auto before = state_.progress.find(repository);
    if (before == state_.progress.end() || madeProgress(before->second, progress)) {
        progressAt_.insert_or_assign(repository, options_.awakeClock->now());
    }
    publish([&](AppModelState& state) { state.progress.insert_or_assign(repository, progress); });
}

std::optional<double> AppModel::secondsWithoutProgress(const RepositoryID& repository) const {
    const auto found = progressAt_.find(repository);
    if (found == progressAt_.end()) {
        return std::nullopt;
    }
    return std::chrono::duration<double>(options_.awakeClock->now() - found->second).count();
}

void AppModel::noteHeldUpBackups() {
    for (const auto& repository : state_.repositories) {
        const auto assessment = state_.assessments.find(repository.id);
        if (!state_.runningRepositories.contains(repository.id) ||
            assessment == state_.assessments.end()) {
            continue;
        }
        for (const auto& finding : assessment->second.findings) {
            if (finding.holdsUpABackup() &&
                heldUpNoted_[repository.id].insert(finding.kind).second) {
                history_->log(LogLevel::warning, "backup",
                              fmt::format("{} {}", finding.message, finding.suggestion),
                              repository.id);
            }
        }
    }
}

void AppModel::finishBackup(const Repository& repository, const BackupRunReport& report) {
    // The cleared marks are announced with the refresh's health, as one change: announced
    // alone they would show an idle destination with the health from before its backup.
    // Counted by its verdict, as every list tells it: a backup stopped before its end neither
    // completed nor failed.
    const auto verdict = verdictOf(RunKind::backup, report.outcome);
    switch (verdict) {
    case RunVerdict::passed:
        telemetry_->record(UsageEvent::backupCompleted);
        break;
    case RunVerdict::failed:
    case RunVerdict::notRun:
        telemetry_->record(UsageEvent::backupFailed);
        break;
    case RunVerdict::stopped:
    case RunVerdict::inconclusive:
    case RunVerdict::interrupted:
        break;
    }
    noteIfPasswordMissing(repository, report.error);
    progressAt_.erase(repository.id);
    heldUpNoted_.erase(repository.id);
    if (driver_->isLeftRunning(repository.resticLocation())) {
        history_->log(LogLevel::warning, "backup",
                      fmt::format("Backup of “{}” stopped, but its backup engine, killed, waits in "
                                  "a call to the destination that does not return: it ends once "
                                  "the destination answers, and nothing new starts there until "
                                  "then.",
                                  repository.name),
                      repository.id);
    }
    std::optional<SkippedFiles> skipped;
    if (report.omittedItemCount() > 0) {
        skipped = SkippedFiles{report.omittedItems, report.moreOmittedItems};
    }
    refreshWith([id = repository.id, error = report.error, success = report.isSuccess(), verdict,
                 skipped = std::move(skipped)](AppModelState& state) {
        state.runningRepositories.erase(id);
        state.activity.erase(id);
        state.progress.erase(id);
        state.lastError = error;
        state.backupEndings.insert_or_assign(id, BackupEnding{verdict, error});
        if (success && skipped) {
            state.skippedFiles.insert_or_assign(id, *skipped);
        } else if (success) {
            state.skippedFiles.erase(id);
        }
    });
}

void AppModel::noteIfPasswordMissing(const Repository& repository,
                                     const std::optional<StowlarkError>& error) {
    // A password removed from the keyring while Stowlark runs: nothing starts until one is
    // entered, as for one found missing at the start.
    if (error && error->is<StowlarkError::PasswordMissing>()) {
        passwordMissing_.insert(repository.id);
    }
}

void AppModel::foundPasswordMissing(const Repository& repository, RunKind kind,
                                    StartedBy startedBy) {
    passwordMissing_.insert(repository.id);
    if (kind == RunKind::backup) {
        progressAt_.erase(repository.id);
    }
    // Announced with the refresh, whose health tells of the missing password (see
    // finishBackup).
    refreshWith([id = repository.id, kind](AppModelState& state) {
        state.runningRepositories.erase(id);
        state.activity.erase(id);
        state.progress.erase(id);
        if (kind == RunKind::backup) {
            state.backupEndings.insert_or_assign(
                id, BackupEnding{RunVerdict::notRun, StowlarkError::passwordMissing({})});
        }
    });
    if (startedBy == StartedBy::user) {
        tellNotStarted(repository, kind, passwordMissingSentence());
    }
}

void AppModel::startCheck(const Repository& repository, bool deep, StartedBy startedBy) {
    const auto& id = repository.id;
    const auto kind = deep ? RunKind::dataCheck : RunKind::structureCheck;
    if (state_.activity.contains(id) || !admitsStart(repository, kind, startedBy)) {
        return;
    }
    const auto token = activityTasks_.begin(id);
    publish([&](AppModelState& state) {
        state.activity.insert_or_assign(
            id, RepositoryActivity::checking(deep, state.fullReadRepositories.contains(id)));
        state.lastOutcome.erase(id);
    });
    work_.run(
        [verification = verification_, credentials = credentials_, repository,
         kind](std::stop_token stopToken) -> std::optional<VerificationService::Outcome> {
            if (passwordIsMissing(*credentials, repository.id, stopToken)) {
                return std::nullopt;
            }
            return verification->check(kind, repository, checkPolicy(repository), stopToken);
        },
        [this, repository, token, kind,
         startedBy](const std::optional<VerificationService::Outcome>& checked) {
            if (!activityTasks_.finish(repository.id, token)) {
                return;
            }
            if (!checked) {
                foundPasswordMissing(repository, kind, startedBy);
                return;
            }
            const auto& outcome = *checked;
            noteIfPasswordMissing(repository, outcome.error);
            const Date now = options_.clock->now();
            finishActivity(repository,
                           outcome.error ? endedBy(*outcome.error, now)
                                         : ActivityOutcome::forCheck(outcome.record, now),
                           UsageEvent::verificationRun);
        });
}

void AppModel::startDrill(const Repository& repository, StartedBy startedBy) {
    const auto& id = repository.id;
    if (state_.activity.contains(id) ||
        !admitsStart(repository, RunKind::restoreDrill, startedBy)) {
        return;
    }
    const auto token = activityTasks_.begin(id);
    publish([&](AppModelState& state) {
        state.activity.insert_or_assign(id, RepositoryActivity::testingRestore());
        state.lastOutcome.erase(id);
    });
    work_.run(
        [drill = drill_, snapshots = snapshots_, credentials = credentials_,
         repository](std::stop_token stopToken) -> std::optional<RestoreDrill::Result> {
            if (passwordIsMissing(*credentials, repository.id, stopToken)) {
                return std::nullopt;
            }
            const RestoreDrill::Configuration configuration{
                .fileCount = repository.drillFileCount,
                .maximumFileSize = RestoreDrill::largestTestedFileSize,
                .timeout = drillTimeout,
            };
            // Backups read from a local snapshot store paths inside its view; the drill
            // compares them with the live files they were taken from.
            const auto liveEquivalent = [snapshots](const std::string& stored) {
                return snapshots->liveEquivalent(stored);
            };
            return drill->run(repository, configuration, liveEquivalent, stopToken);
        },
        [this, repository, token, startedBy](const std::optional<RestoreDrill::Result>& result) {
            if (!activityTasks_.finish(repository.id, token)) {
                return;
            }
            if (result) {
                const Date now = options_.clock->now();
                finishActivity(repository,
                               result->notRunBecause
                                   ? endedBy(*result->notRunBecause, now)
                                   : ActivityOutcome::forDrill(result->record, now),
                               UsageEvent::drillRun);
            } else {
                foundPasswordMissing(repository, RunKind::restoreDrill, startedBy);
            }
        });
}

void AppModel::finishActivity(const Repository& repository, const ActivityOutcome& outcome,
                              UsageEvent event) {
    // Announced with the refresh, as one change (see finishBackup).
    telemetry_->record(event);
    refreshWith([id = repository.id, outcome](AppModelState& state) {
        state.activity.erase(id);
        state.lastOutcome.insert_or_assign(id, outcome);
    });
}

} // namespace stowlark
