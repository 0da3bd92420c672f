// AppModel: the scheduling tick and the login item.
#include "app/model/AppModel.hpp"

#include "app/model/AppSettings.hpp"
#include "app/model/CheckPolicy.hpp"
#include "app/model/HistoryReading.hpp"
#include "core/history/HistoryStore.hpp"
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

std::optional<Date> entryOf(const std::unordered_map<RepositoryID, Date>& map,
                            const RepositoryID& repository) {
    const auto found = map.find(repository);
    return found == map.end() ? std::nullopt : std::optional(found->second);
}

} // namespace

void AppModel::runScheduledWork() {
    if (state_.needsOnboarding || placingPasswords_) {
        return;
    }
    registerLoginItemIfNeeded();
    const auto repositories = state_.repositories;
    for (const auto& repository : repositories) {
        noteChangesThatMend(repository);
        if (state_.runningRepositories.contains(repository.id)) {
            continue;
        }
        // A destination no source set lists is left alone. A disabled source set stops only
        // its backups: what it already stored is still checked and drilled.
        const auto& sets = state_.sourceSets;
        const auto lists = [&](const SourceSet& set) {
            return std::ranges::find(set.destinationIDs, repository.id) != set.destinationIDs.end();
        };
        if (std::ranges::none_of(sets, lists)) {
            continue;
        }
        const auto sourceSet = std::ranges::find_if(
            sets, [&](const SourceSet& set) { return set.isEnabled && lists(set); });
        const auto lastBackup =
            orEmpty([&] { return history_->lastSuccessfulBackup(repository.id); });
        const auto heldUntil = failureHoldsUntil(repository);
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
}

void AppModel::startDueCheckOrDrill(const Repository& repository) {
    const auto policy = checkPolicy(repository);
    const auto mendedAt = entryOf(mendedAt_, repository.id);
    for (const auto kind : {RunKind::structureCheck, RunKind::dataCheck}) {
        if (verification_->decide(kind, repository, policy, mendedAt)
                .is<VerificationService::Decision::Run>()) {
            startCheck(repository, kind == RunKind::dataCheck, StartedBy::schedule);
            return;
        }
    }
    const auto lastDrill = orEmpty([&] { return history_->lastDrill(repository.id); });
    const auto notRun =
        orEmpty([&] { return history_->lastRun(RunKind::restoreDrill, repository.id); });
    // A restore test that could not run before a mend is tried again at once.
    const bool notRunHolds = notRun && notRun->outcome == RunOutcome::failed &&
                             !mendedSince(mendedAt, notRun->finishedAt);
    const auto decision =
        DrillSchedule::decide(lastDrill ? std::optional(lastDrill->finishedAt) : std::nullopt,
                              repository.restoreDrillIntervalDays, options_.clock->now(),
                              notRunHolds ? std::optional(notRun->finishedAt) : std::nullopt);
    if (decision.is<DrillSchedule::Decision::Run>()) {
        startDrill(repository, StartedBy::schedule);
    }
}

void AppModel::noteMended(const RepositoryID& repository) {
    mendedAt_.insert_or_assign(repository, options_.clock->now());
}

void AppModel::noteChangesThatMend(const Repository& repository) {
    const auto diskConnected = isDiskConnected(repository);
    const auto seen = seenByTick_.find(repository.id);
    if (seen != seenByTick_.end()) {
        // Where it is and how it is reached; a new name or pause mends nothing.
        const bool moved = !(seen->second.backend == repository.backend);
        const bool connected = seen->second.diskConnected == false && diskConnected == true;
        if (moved || connected) {
            noteMended(repository.id);
        }
    }
    seenByTick_.insert_or_assign(repository.id, SeenByTick{repository.backend, diskConnected});
}

std::optional<Date> AppModel::failureHoldsUntil(const Repository& repository) const {
    // The newest try decides: one that worked since, or failed only for now, holds nothing.
    std::optional<RunRecord> newest;
    for (const auto kind :
         {RunKind::backup, RunKind::structureCheck, RunKind::dataCheck, RunKind::restoreDrill}) {
        auto run = orEmpty([&] { return history_->lastRun(kind, repository.id); });
        if (run && (!newest || run->finishedAt > newest->finishedAt)) {
            newest = std::move(run);
        }
    }
    if (!newest || !failedLastingly(*newest) ||
        mendedSince(entryOf(mendedAt_, repository.id), newest->finishedAt)) {
        return std::nullopt;
    }
    return retryAfter(newest->finishedAt, options_.clock->now(), lastingFailureRetryDelay);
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
