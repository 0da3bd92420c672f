// AppModel: the refresh that brings the published state up to date.
#include "app/model/AppModel.hpp"

#include "app/model/HistoryReading.hpp"
#include "app/model/LockRefusal.hpp"
#include "app/shell/notifications/NotificationPresenting.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/system/Clock.hpp"
#include "proof/health/HealthFindingRules.hpp"
#include "proof/health/HealthInputs.hpp"
#include "proof/health/HealthInputsReading.hpp"
#include "proof/health/HealthMonitor.hpp"
#include "proof/notifications/NotificationPolicy.hpp"

namespace stowlark {

namespace {

constexpr std::int64_t proofWindowDays = 30;
constexpr std::int64_t recentActivityLimit = 100;

} // namespace

void AppModel::refresh() {
    // A pass does not suspend, so the fields are written in place and announced once.
    reloadLists(state_);
    followSourcesForSnapshots();
    state_.fullDiskAccess = FullDiskAccess::status(options_.sandbox);
    if (state_.fullDiskAccess == FullDiskAccess::Status::granted &&
        state_.engineFullDiskAccess != FullDiskAccess::Status::granted) {
        probeEngineFullDiskAccess();
    }

    state_.recentActivity =
        orEmpty([&] { return history_->recentRuns(recentActivityLimit, std::nullopt); });
    const auto now = options_.clock->now();
    const auto windowStart = options_.calendar.addingDays(-proofWindowDays, now).value_or(now);
    // The window's runs of configured destinations, split by destination in one pass (runs
    // of removed destinations are left out); an identifier matches by its upper-case text.
    auto runs = orEmpty([&] { return history_->runs(windowStart, std::nullopt); });
    std::unordered_map<std::string, std::vector<RunRecord>> runsByRepository;
    for (const auto& repository : state_.repositories) {
        runsByRepository[repository.id.description()];
    }
    std::erase_if(runs, [&](const RunRecord& run) {
        const auto found = runsByRepository.find(run.repositoryID);
        if (found == runsByRepository.end()) {
            return true;
        }
        found->second.push_back(run);
        return false;
    });

    auto assessments = assessAll();
    std::unordered_set<RepositoryID> fullReads;
    std::unordered_set<RepositoryID> passwordRefused;
    std::unordered_map<RepositoryID, Date> lastBackups;
    std::unordered_map<RepositoryID, ProofTimeline> timelines;
    std::vector<VerificationRecord> allVerifications;
    std::vector<DrillRecord> allDrills;
    for (const auto& repository : state_.repositories) {
        const auto& id = repository.id;
        if (assessments[id].fullRead) {
            fullReads.insert(id);
        }
        if (assessments[id].passwordRefused) {
            passwordRefused.insert(id);
        }
        followLockRefusal(repository, assessments[id].lockRefusal);
        evaluateNotifications(repository, assessments[id].assessment);
        if (const auto last = orEmpty([&] { return history_->lastSuccessfulBackup(id); })) {
            lastBackups[id] = last->finishedAt;
        }
        const auto verifications =
            orEmpty([&] { return history_->verifications(windowStart, id); });
        const auto drills = orEmpty([&] { return history_->drills(windowStart, id); });
        allVerifications.insert(allVerifications.end(), verifications.begin(), verifications.end());
        allDrills.insert(allDrills.end(), drills.begin(), drills.end());
        timelines[id] =
            ProofTimeline::build(runsByRepository[id.description()], verifications, drills,
                                 proofWindowDays, options_.calendar, options_.clock->now());
    }
    state_.assessments.clear();
    for (auto& [id, assessed] : assessments) {
        state_.assessments.emplace(id, std::move(assessed.assessment));
    }
    state_.fullReadRepositories = std::move(fullReads);
    state_.passwordRefusedRepositories = std::move(passwordRefused);
    state_.lastBackupByRepository = std::move(lastBackups);
    state_.timelineByRepository = std::move(timelines);
    state_.timeline = ProofTimeline::build(runs, allVerifications, allDrills, proofWindowDays,
                                           options_.calendar, options_.clock->now());
    emit stateChanged();
}

std::unordered_map<RepositoryID, AppModel::Assessed> AppModel::assessAll() const {
    std::unordered_map<RepositoryID, HealthInputs> inputs;
    std::unordered_map<RepositoryID, Assessed> assessed;
    for (const auto& repository : state_.repositories) {
        auto& facts = inputs[repository.id] = healthInputs(repository);
        assessed[repository.id] = {monitor_->assess(facts),
                                   damageFoundSince(facts, *options_.clock).has_value(),
                                   savedPasswordRefused(facts), lockRefusal(facts)};
    }
    // Where damage was found, a healthy destination with a backup made since is the good copy
    // the advice names, so it is judged again knowing the others.
    for (const auto& repository : state_.repositories) {
        if (!assessed[repository.id].fullRead) {
            continue;
        }
        auto& facts = inputs[repository.id];
        for (const auto& other : state_.repositories) {
            const auto& last = inputs[other.id].lastSuccessfulBackup;
            if (other.id != repository.id && assessed[other.id].assessment.isHealthy() && last) {
                facts.healthyCopiesElsewhere.push_back({other.name, *last});
            }
        }
        if (!facts.healthyCopiesElsewhere.empty()) {
            assessed[repository.id].assessment = monitor_->assess(facts);
        }
    }
    return assessed;
}

HealthInputs AppModel::healthInputs(const Repository& repository) const {
    return readHealthInputs(repository, *history_,
                            DestinationConditions{
                                .pausedByApplication = isPaused(),
                                .reachable = isDestinationReachable(repository),
                                .freeBytes = freeBytes(repository),
                                .localSnapshotsAvailable = localSnapshotsAvailable_,
                            });
}

void AppModel::evaluateNotifications(const Repository& repository,
                                     const HealthAssessment& assessment) {
    const auto failures = orEmpty([&] { return history_->consecutiveFailureCount(repository.id); });
    auto evaluation = policy_->evaluate(repository, assessment, failures, notificationHistory_);
    notificationHistory_ = std::move(evaluation.history);
    for (const auto& notification : evaluation.notifications) {
        notifier_->present(notification);
    }
}

} // namespace stowlark
