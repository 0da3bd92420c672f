// AppModel: the scheduling tick and the login item.
#include "app/model/AppModel.hpp"

#include "app/model/AppSettings.hpp"
#include "app/model/CheckPolicy.hpp"
#include "app/model/HistoryReading.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/system/Clock.hpp"
#include "core/system/ProgramTree.hpp"
#include "orchestration/scheduling/BackupScheduler.hpp"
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

} // namespace

void AppModel::runScheduledWork() {
    if (state_.needsOnboarding || placingPasswords_) {
        return;
    }
    registerLoginItemIfNeeded();
    const auto repositories = state_.repositories;
    for (const auto& repository : repositories) {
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
        if (sourceSet != sets.end()) {
            BackupScheduler::Request request{
                .schedule = sourceSet->schedule,
                .lastSuccess = lastBackup ? std::optional(lastBackup->finishedAt) : std::nullopt,
                .conditions = scheduledRunConditions(),
                .isPaused = repository.isPaused || isPaused(),
                .destination = std::nullopt,
                .destinationIsNetworked = repository.backend.isNetworked(),
                .isManualRequest = false,
            };
            // A folder on a removable disk waits for its disk as an external disk does.
            if (const auto connected = isDiskConnected(repository)) {
                request.destination = BackupScheduler::Destination{repository.name, *connected};
            }
            const auto decision = scheduler_->decide(request);
            if (decision.shouldRun()) {
                lastDeferralNoted_.erase(repository.id);
                startBackup(*sourceSet, repository);
                continue;
            }
            noteDeferral(decision.get_if<RunDecision::Postponed>()->reason, repository);
        }
        if (lastBackup && isDestinationReachable(repository)) {
            startDueCheckOrDrill(repository);
        }
    }
}

void AppModel::startDueCheckOrDrill(const Repository& repository) {
    const auto policy = checkPolicy(repository);
    for (const auto kind : {RunKind::structureCheck, RunKind::dataCheck}) {
        if (verification_->decide(kind, repository, policy)
                .is<VerificationService::Decision::Run>()) {
            startCheck(repository, kind == RunKind::dataCheck);
            return;
        }
    }
    const auto lastDrill = orEmpty([&] { return history_->lastDrill(repository.id); });
    const auto notRun =
        orEmpty([&] { return history_->lastRun(RunKind::restoreDrill, repository.id); });
    const auto decision = DrillSchedule::decide(
        lastDrill ? std::optional(lastDrill->finishedAt) : std::nullopt,
        repository.restoreDrillIntervalDays, options_.clock->now(),
        notRun && notRun->outcome == RunOutcome::failed ? std::optional(notRun->finishedAt)
                                                        : std::nullopt);
    if (decision.is<DrillSchedule::Decision::Run>()) {
        startDrill(repository);
    }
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
