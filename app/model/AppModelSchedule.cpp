// AppModel: the scheduling tick and the login item.
#include "app/model/AppModel.hpp"

#include "app/model/AppSettings.hpp"
#include "app/model/CheckPolicy.hpp"
#include "app/model/HistoryReading.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/secrets/CredentialStoring.hpp"
#include "core/system/Clock.hpp"
#include "core/system/ProgramTree.hpp"
#include "orchestration/scheduling/BackupScheduler.hpp"
#include "orchestration/scheduling/RetryWait.hpp"
#include "proof/scheduling/DrillSchedule.hpp"

#include <QSettings>

#include <algorithm>
#include <fmt/format.h>

namespace stowlark {

namespace {

RunConditions scheduledRunConditions() {
    return RunConditions{.quietHours = std::nullopt,
                         .minimumBatteryFraction = 0.2,
                         .allowsExpensiveNetworks = false,
                         .allowsConstrainedNetworks = false};
}

// spaceThatMends is how much more free space at a destination, seen from one tick to the
// next, counts as space freed for a backup that found it full: the user deleting files, not
// the come and go of other programs' files.
constexpr std::int64_t spaceThatMends = 256LL * 1024 * 1024;

// keyringProbeInterval keeps keyring probes at most one a tick, also when a probe's answer
// runs the schedule at once.
constexpr double keyringProbeInterval = 60;

} // namespace

void AppModel::runScheduledWork() {
    if (state_.needsOnboarding || placingPasswords_ || quitting_) {
        return;
    }
    registerLoginItemIfNeeded();
    removeOwedLocks();
    const auto repositories = state_.repositories;
    std::vector<RepositoryID> waitingForKeyring;
    for (const auto& repository : repositories) {
        noteChangesThatMend(repository);
        if (state_.runningRepositories.contains(repository.id)) {
            continue;
        }
        // A destination no source set lists is left alone. A disabled source set stops only
        // its backups: what it already stored is still checked and drilled.
        const auto& sets = state_.sourceSets;
        const auto lists = [&](const SourceSet& set) { return set.backsUpInto(repository.id); };
        if (std::ranges::none_of(sets, lists)) {
            continue;
        }
        const auto sourceSet = std::ranges::find_if(
            sets, [&](const SourceSet& set) { return set.isEnabled && lists(set); });
        // Records are read as of now, so that one dated ahead of a clock set back since is
        // not counted from: each run after it would go unseen and be repeated at every tick.
        const auto lastBackup = orEmpty(
            [&] { return history_->lastSuccessfulBackup(repository.id, options_.clock->now()); });
        // Nothing starts without a saved password: there is nothing to open the backup with.
        // The keyring is asked whether one was saved meanwhile.
        if (passwordMissing_.contains(repository.id)) {
            waitingForKeyring.push_back(repository.id);
            continue;
        }
        // The newest try decides: one that worked since, or failed only for now, holds nothing.
        const auto newest = newestRun(repository.id);
        const auto heldUntil = newest ? failureHoldsUntil(repository, *newest) : std::nullopt;
        const auto wait = heldUntil ? failureWait(*newest) : std::nullopt;
        const bool heldForKeyring =
            wait &&
            std::ranges::find(wait->menders, Mender::keyringReadable) != wait->menders.end();
        if (heldForKeyring) {
            waitingForKeyring.push_back(repository.id);
        }
        if (sourceSet != sets.end()) {
            BackupScheduler::Request request{
                .schedule = sourceSet->schedule,
                .lastSuccess = lastBackup ? std::optional(lastBackup->finishedAt) : std::nullopt,
                .conditions = scheduledRunConditions(),
                .isPaused = repository.isPaused || isPaused(),
                .destination = std::nullopt,
                .destinationIsNetworked = repository.backend.isNetworked(),
                .isManualRequest = false,
                .heldUntil = heldUntil,
                .heldBacksOff = wait && wait->backsOff,
                .heldForKeyring = heldForKeyring,
            };
            // A folder on a removable disk waits for its disk as an external disk does.
            if (const auto connected = isDiskConnected(repository)) {
                request.destination = BackupScheduler::Destination{repository.name, *connected};
            }
            const auto decision = scheduler_->decide(request);
            if (decision.shouldRun()) {
                lastDeferralNoted_.erase(repository.id);
                startBackup(*sourceSet, repository, StartedBy::schedule);
                continue;
            }
            noteDeferral(decision.get_if<RunDecision::Postponed>()->reason, repository);
        }
        // A failure being waited out holds back checks and restore tests too: they would
        // meet the same refusal.
        if (lastBackup && !heldUntil && isDestinationReachable(repository)) {
            startDueCheckOrDrill(repository);
        }
    }
    if (!waitingForKeyring.empty()) {
        probeKeyring(waitingForKeyring);
    }
    emit scheduledWorkRan();
}

void AppModel::probeKeyring(const std::vector<RepositoryID>& repositories) {
    const auto now = options_.clock->now();
    if (keyringProbeRunning_ || (keyringProbedAt_ && now >= *keyringProbedAt_ &&
                                 secondsBetween(*keyringProbedAt_, now) < keyringProbeInterval)) {
        return;
    }
    keyringProbeRunning_ = true;
    keyringProbedAt_ = now;
    struct Answer {
        std::vector<RepositoryID> readable;
        std::vector<RepositoryID> missing;
    };
    work_.run(
        [credentials = credentials_, repositories](std::stop_token stopToken) {
            Answer answer;
            for (const auto& id : repositories) {
                if (stopToken.stop_requested()) {
                    break;
                }
                try {
                    // Looked at unasked, once a minute: never a prompt of its own.
                    const auto password =
                        credentials->secret(SecretKind::repositoryPassword, id, stopToken);
                    (password ? answer.readable : answer.missing).push_back(id);
                } catch (const std::exception&) {
                    // Still locked or refused: the keyring is one, so the others would be too.
                    break;
                }
            }
            return answer;
        },
        [this](const Answer& answer) {
            keyringProbeRunning_ = false;
            bool missingChanged = false;
            for (const auto& id : answer.readable) {
                noteMended(id, Mender::keyringReadable);
                if (passwordMissing_.erase(id) > 0) {
                    noteMended(id, Mender::passwordEntered);
                    missingChanged = true;
                }
            }
            for (const auto& id : answer.missing) {
                noteMended(id, Mender::keyringReadable);
                missingChanged = passwordMissing_.insert(id).second || missingChanged;
            }
            // The cards' offer and the health follow whether a password is saved, and whether
            // the keyring hands it over again.
            if (missingChanged || !answer.readable.empty()) {
                refresh();
            }
            if (!answer.readable.empty()) {
                runScheduledWork();
            }
        });
}

void AppModel::startDueCheckOrDrill(const Repository& repository) {
    const auto now = options_.clock->now();
    const auto policy = checkPolicy(repository);
    const auto& seen = mendsSeen(repository.id);
    // A check or restore test that could not run is tried again at once after a mend of what
    // stopped it.
    const auto mendedAfter = [&](const std::optional<RunRecord>& notRun) {
        return notRun ? mendedAt(*notRun, seen) : std::nullopt;
    };
    for (const auto kind : {RunKind::structureCheck, RunKind::dataCheck}) {
        const auto notRun = orEmpty([&] { return history_->lastRun(kind, repository.id, now); });
        if (verification_->decide(kind, repository, policy, mendedAfter(notRun))
                .is<VerificationService::Decision::Run>()) {
            startCheck(repository, kind == RunKind::dataCheck, StartedBy::schedule);
            return;
        }
    }
    const auto lastDrill = orEmpty([&] { return history_->lastDrill(repository.id, now); });
    const auto notRun =
        orEmpty([&] { return history_->lastRun(RunKind::restoreDrill, repository.id, now); });
    const bool notRunHolds = notRun && notRun->outcome == RunOutcome::failed &&
                             !mendedSince(mendedAfter(notRun), notRun->finishedAt);
    const auto decision =
        DrillSchedule::decide(lastDrill ? std::optional(lastDrill->finishedAt) : std::nullopt,
                              repository.restoreDrillIntervalDays, now,
                              notRunHolds ? std::optional(notRun->finishedAt) : std::nullopt);
    if (decision.is<DrillSchedule::Decision::Run>()) {
        startDrill(repository, StartedBy::schedule);
    }
}

void AppModel::noteMended(const RepositoryID& repository, Mender mender) {
    mendsSeen_[repository].insert_or_assign(mender, options_.clock->now());
}

std::optional<Date> AppModel::keyringReadAt(const RepositoryID& repository) const {
    const auto& seen = mendsSeen(repository);
    const auto read = seen.find(Mender::keyringReadable);
    return read != seen.end() ? std::optional(read->second) : std::nullopt;
}

const MendsSeen& AppModel::mendsSeen(const RepositoryID& repository) const {
    static const MendsSeen none;
    const auto found = mendsSeen_.find(repository);
    return found == mendsSeen_.end() ? none : found->second;
}

void AppModel::noteChangesThatMend(const Repository& repository) {
    // A mend seen before the clock was set back cannot be placed against the runs written
    // since: counted as after each failure, it would let every failure be tried again at once.
    if (const auto seen = mendsSeen_.find(repository.id); seen != mendsSeen_.end()) {
        std::erase_if(seen->second, [now = options_.clock->now()](const auto& mend) {
            return mend.second > now;
        });
    }
    const auto diskConnected = isDiskConnected(repository);
    // The free space the newest refresh read off the GUI thread: reading it here would hold
    // the GUI thread for as long as the file system takes, minutes on a mount that hangs.
    const auto read = freeSpaceRead_.find(repository.id);
    const auto free = read == freeSpaceRead_.end() ? std::nullopt : read->second;
    const auto seen = seenByTick_.find(repository.id);
    if (seen != seenByTick_.end()) {
        // Where it is and how it is reached; a new name or pause mends nothing.
        if (!(seen->second.backend == repository.backend)) {
            noteMended(repository.id, Mender::locationChanged);
        }
        if (seen->second.diskConnected == false && diskConnected == true) {
            noteMended(repository.id, Mender::diskConnected);
        }
        const auto before = seen->second.freeBytes;
        if (before && free && *free - *before >= spaceThatMends) {
            noteMended(repository.id, Mender::spaceFreed);
        }
    }
    seenByTick_.insert_or_assign(repository.id,
                                 SeenByTick{repository.backend, diskConnected, free});
}

std::optional<RunRecord> AppModel::newestRun(const RepositoryID& repository) const {
    const auto now = options_.clock->now();
    std::optional<RunRecord> newest;
    for (const auto kind :
         {RunKind::backup, RunKind::structureCheck, RunKind::dataCheck, RunKind::restoreDrill}) {
        auto run = orEmpty([&] { return history_->lastRun(kind, repository, now); });
        if (run && (!newest || run->finishedAt > newest->finishedAt)) {
            newest = std::move(run);
        }
    }
    return newest;
}

std::optional<Date> AppModel::failureHoldsUntil(const Repository& repository,
                                                const RunRecord& newest) const {
    const auto failuresInARow =
        orEmpty([&] { return history_->consecutiveFailureCount(repository.id); });
    return heldUntil(newest, mendsSeen(repository.id), std::max<std::int64_t>(failuresInARow, 1),
                     options_.clock->now());
}

void AppModel::noteDeferral(const DeferralReason& reason, const Repository& repository) {
    if (reason.is<DeferralReason::ScheduleNotDue>() ||
        reason.is<DeferralReason::ManualScheduleOnly>()) {
        lastDeferralNoted_.erase(repository.id);
        return;
    }
    auto explanation = reason.explanation();
    const auto noted = lastDeferralNoted_.find(repository.id);
    if (noted != lastDeferralNoted_.end() && noted->second == explanation) {
        return;
    }
    history_->log(LogLevel::info, "schedule",
                  fmt::format("Backup of “{}” postponed: {}", repository.name, explanation),
                  repository.id);
    lastDeferralNoted_[repository.id] = std::move(explanation);
}

void AppModel::registerLoginItemIfNeeded() {
    if (attemptedLoginItem_ || state_.needsOnboarding) {
        return;
    }
    if (options_.environment("STOWLARK_UI_TESTING") == std::optional<std::string>("1")) {
        return;
    }
    // Only an installed program registers: a build run from its build folder never does.
    const auto& loginItem = options_.loginItem;
    if (!ProgramTree(loginItem.program()).isInstalled()) {
        return;
    }
    attemptedLoginItem_ = true;
    const auto warn = [&](const std::string& reason) {
        history_->log(LogLevel::warning, "schedule",
                      "Could not set Stowlark to open at login: " + reason);
    };
    const auto settings = AppSettings::open(options_.settingsFile);
    auto writtenFor = AppSettings::read(*settings, AppSettings::loginItemWrittenFor);
    const auto program = loginItem.program().lexically_normal().string();
    const bool written = std::ranges::find(writtenFor, program) != writtenFor.end();
    const auto remember = [&] {
        auto list = writtenFor;
        list.push_back(program);
        return AppSettings::write(*settings, AppSettings::loginItemWrittenFor, list);
    };

    // An entry of ours that names a program since moved or removed starts nothing at login,
    // and one written before the login argument opens the window at every login: unless the
    // user turned it off, its Exec is brought up to date, whatever else it says. An entry
    // without the program's key is ours only when the settings remember writing it. Done
    // once, it carries the key and needs no memory: the next start finds it current.
    const auto standing = loginItem.standing(writtenFor);
    if (standing == LoginItem::Standing::stale ||
        standing == LoginItem::Standing::withoutLoginArgument) {
        try {
            loginItem.update(writtenFor);
        } catch (const std::exception& error) {
            warn(error.what());
            return;
        }
        if (standing == LoginItem::Standing::stale) {
            history_->log(LogLevel::info, "schedule",
                          "The login entry named a Stowlark that is no longer there; it now "
                          "opens this one, so scheduled backups can run.");
        }
        if (!written) {
            remember();
        }
        return;
    }
    // Each installation writes the entry once. Some desktops turn a login item off by
    // deleting its entry, so an entry missing after that was the user's choice.
    if (written) {
        return;
    }
    // An entry that exists is the user's, turned off or not: it is never written over.
    if (standing != LoginItem::Standing::missing) {
        remember();
        return;
    }
    // The memory is kept before the entry is written: an entry written while the settings
    // cannot be saved would come back at every start after the user deleted it.
    if (!remember()) {
        warn("Stowlark's settings could not be saved.");
        return;
    }
    try {
        loginItem.registerItem();
        history_->log(LogLevel::info, "schedule",
                      "Stowlark will open at login, so scheduled backups can run.");
    } catch (const std::exception& error) {
        // Not written, so not remembered: the next start tries again.
        AppSettings::write(*settings, AppSettings::loginItemWrittenFor, writtenFor);
        warn(error.what());
    }
}

} // namespace stowlark
