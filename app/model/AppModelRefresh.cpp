// AppModel: the refresh that brings the published state up to date.
#include "app/model/AppModel.hpp"

#include "app/model/AppSettings.hpp"
#include "app/model/BackupRoutes.hpp"
#include "app/model/HistoryReading.hpp"
#include "app/model/LockRefusal.hpp"
#include "app/shell/notifications/NotificationPresenting.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/system/Clock.hpp"
#include "core/text/RelativeTime.hpp"
#include "proof/health/HealthFindingRules.hpp"
#include "proof/health/HealthInputs.hpp"
#include "proof/health/HealthInputsReading.hpp"
#include "proof/health/HealthMonitor.hpp"
#include "proof/notifications/NotificationPolicy.hpp"
#include "proof/timeline/ProofTimelineReading.hpp"

#include <QMetaObject>
#include <QSettings>
#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <future>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace stowlark {

namespace {

constexpr std::int64_t proofWindowDays = 30;
constexpr std::int64_t recentActivityLimit = 100;
/// timelineCacheKiB is the page cache of the connection the timelines' runs are read through.
/// Each page of the window's rows is read once, so a larger cache would only be memory that
/// each reading allocates and touches afresh, which cost a long history's first reading about
/// a sixth of its runs' time.
constexpr std::int64_t timelineCacheKiB = 256;
/// refreshNiceness is the scheduling niceness of the readings after the first: the least
/// priority, so that on a busy machine they take only the time the GUI thread leaves. The
/// first reading keeps the GUI thread's priority: the window tells that the history is being
/// read until it is published, and at the least priority that took seconds on a busy machine.
constexpr int refreshNiceness = 19;

/// Judged is one destination as its reading found it.
struct Judged {
    AppModel::Assessed assessed;
    std::int64_t consecutiveFailures = 0;
    std::optional<Date> lastBackup;
    ProofTimeline timeline;
    /// freeBytes is the space left where the destination lies, as this reading found it.
    std::optional<std::int64_t> freeBytes;
};

/// assessAll judges every destination from its inputs; where damage was found, a healthy
/// destination with a backup made since is the good copy the advice names, so it is judged
/// again knowing the others.
std::unordered_map<RepositoryID, AppModel::Assessed>
assessAll(const std::vector<Repository>& repositories,
          std::unordered_map<RepositoryID, HealthInputs>& inputs, const HealthMonitor& monitor,
          const ClockProviding& clock) {
    std::unordered_map<RepositoryID, AppModel::Assessed> assessed;
    for (const auto& repository : repositories) {
        const auto& facts = inputs[repository.id];
        assessed[repository.id] = {monitor.assess(facts),
                                   damageFoundSince(facts, clock).has_value(),
                                   savedPasswordRefused(facts), lockRefusal(facts)};
    }
    for (const auto& repository : repositories) {
        if (!assessed[repository.id].fullRead) {
            continue;
        }
        auto& facts = inputs[repository.id];
        for (const auto& other : repositories) {
            const auto& last = inputs[other.id].lastSuccessfulBackup;
            if (other.id != repository.id && assessed[other.id].assessment.isHealthy() && last) {
                facts.healthyCopiesElsewhere.push_back({other.name, *last});
            }
        }
        if (!facts.healthyCopiesElsewhere.empty()) {
            assessed[repository.id].assessment = monitor.assess(facts);
        }
    }
    return assessed;
}

} // namespace

/// RefreshRequest is what a refresh reads the history for, taken on the GUI thread.
struct AppModel::RefreshRequest {
    std::vector<Repository> repositories;
    std::vector<DestinationConditions> conditions;
    /// freeSpaceFolders are where each destination's free space is read, off the GUI thread.
    std::vector<std::optional<std::filesystem::path>> freeSpaceFolders;
    /// historyFile is the history database, which the timelines are read from through a
    /// connection of their own.
    std::filesystem::path historyFile;
};

/// Refreshed is what a refresh read and judged off the GUI thread, for the GUI thread to
/// publish.
struct AppModel::Refreshed {
    std::vector<Repository> repositories;
    std::vector<RunRecord> recentActivity;
    std::unordered_map<RepositoryID, Judged> judged;
    ProofTimeline timeline;
};

std::optional<AppModel::Refreshed>
AppModel::readForRefresh(const RefreshRequest& request, const HistoryStore& history,
                         const HealthMonitor& monitor, const ClockProviding& clock,
                         const Calendar& calendar, const FreeSpaceReader& freeSpace,
                         std::stop_token stopToken) {
    // A stopped reading ends at its next step: it runs at the least priority, and on a busy
    // machine the rest of it would keep its threads alive long after the model went.
    const auto stopped = [&] { return stopToken.stop_requested(); };
    Refreshed read;
    read.repositories = request.repositories;
    const auto now = clock.now();
    const auto windowStart = calendar.addingDays(-proofWindowDays, now).value_or(now);
    std::vector<RepositoryID> destinations;
    for (const auto& repository : request.repositories) {
        destinations.push_back(repository.id);
    }
    // The timelines' runs, the longest of the reads, are read beside the rest, on a thread and
    // through a connection of their own, as a connection answers one query at a time: on an
    // idle machine the reading takes the time of the longer part, on a busy one it gets two
    // threads' share of the processors. The connection and its cache go with the reading.
    // Where it cannot be opened, the runs are read after the rest. Leaving early, the reading
    // waits for this thread as the future goes.
    auto runsBeside = std::async(std::launch::async, [&]() -> std::optional<ProofTimelineRuns> {
        if (stopped()) {
            return std::nullopt;
        }
        try {
            const HistoryStore own(request.historyFile, timelineCacheKiB);
            return readProofTimelineRuns(own, destinations, windowStart);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    });
    read.recentActivity =
        orEmpty([&] { return history.recentRuns(recentActivityLimit, std::nullopt); });
    if (stopped()) {
        return std::nullopt;
    }
    std::vector<std::filesystem::path> folders;
    for (const auto& folder : request.freeSpaceFolders) {
        if (folder) {
            folders.push_back(*folder);
        }
    }
    const auto space = freeSpace.answers(folders);
    if (stopped()) {
        return std::nullopt;
    }
    auto nextSpace = space.begin();
    std::unordered_map<RepositoryID, HealthInputs> inputs;
    for (std::size_t index = 0; index < request.repositories.size(); ++index) {
        const auto& repository = request.repositories[index];
        auto conditions = request.conditions[index];
        if (request.freeSpaceFolders[index]) {
            conditions.freeBytes = nextSpace->bytes;
            conditions.answers = nextSpace->answers();
            ++nextSpace;
        }
        inputs[repository.id] = readHealthInputs(repository, history, conditions);
        if (stopped()) {
            return std::nullopt;
        }
    }
    auto assessments = assessAll(request.repositories, inputs, monitor, clock);
    const auto outcomes = readProofTimelineOutcomes(history, destinations, windowStart);
    auto runs = runsBeside.get();
    if (stopped()) {
        return std::nullopt;
    }
    if (!runs) {
        runs = readProofTimelineRuns(history, destinations, windowStart);
    }
    auto timelines =
        layOutProofTimelines(*runs, outcomes, destinations, proofWindowDays, calendar, now);
    for (const auto& repository : request.repositories) {
        const auto& id = repository.id;
        read.judged[id] = Judged{
            .assessed = std::move(assessments[id]),
            .consecutiveFailures = inputs[id].consecutiveBackupFailures,
            .lastBackup = inputs[id].lastSuccessfulBackup,
            .timeline = timelines.byDestination.at(id),
            .freeBytes = inputs[id].freeBytesAtDestination,
        };
    }
    read.timeline = std::move(timelines.overall);
    return read;
}

void AppModel::refresh() {
    startRefresh();
}

void AppModel::requestRefresh() {
    startRefresh();
    emit refreshRequested();
}

void AppModel::refreshWith(const std::function<void(AppModelState&)>& change) {
    changesWithRefresh_.push_back(change);
    startRefresh();
}

void AppModel::reloadConfiguration() {
    reloadLists(state_);
    followSourcesForSnapshots();
    state_.fullDiskAccess = FullDiskAccess::status(options_.sandbox);
    if (state_.fullDiskAccess == FullDiskAccess::Status::granted &&
        state_.engineFullDiskAccess != FullDiskAccess::Status::granted) {
        probeEngineFullDiskAccess();
    }
}

AppModel::RefreshRequest AppModel::refreshRequest() const {
    RefreshRequest request;
    request.repositories = state_.repositories;
    request.historyFile = options_.supportFolder / "history.sqlite";
    for (const auto& repository : request.repositories) {
        request.conditions.push_back(conditions(repository));
        request.freeSpaceFolders.push_back(freeSpaceFolder(repository));
    }
    return request;
}

void AppModel::startRefresh() {
    reloadConfiguration();
    emit refreshStarted();
    // One reading at a time, each published whole: a reading dropped for a newer one would,
    // on a machine busy enough that each takes longer than the refresh timer's interval,
    // leave the history never shown. A refresh asked for meanwhile reads once this one is
    // published, and so do all the others asked for until then, which it answers as well.
    if (refreshReading_) {
        refreshDue_ = true;
        return;
    }
    readHistory();
}

void AppModel::readHistory() {
    refreshReading_ = true;
    refreshDue_ = false;
    // Only the changes asked for before the reading starts are announced with it: the
    // history it reads may not tell yet of what those asked for later.
    changesInReading_ = std::move(changesWithRefresh_);
    changesWithRefresh_.clear();
    // The history is read and judged on a thread of its own; the GUI thread only publishes.
    work_.run(
        [request = refreshRequest(), history = refreshHistory_, monitor = monitor_,
         clock = options_.clock, calendar = options_.calendar, freeSpace = options_.freeSpace,
         lowPriority = state_.historyRead](std::stop_token stopToken) {
            // Reading and judging a long history takes a processor for a while: on a busy
            // machine the GUI thread goes first, so that the window answers at once.
            if (lowPriority) {
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), refreshNiceness);
            } else {
                // The screens that show the first reading write relative times.
                RelativeTime::prepare();
            }
            auto read = readForRefresh(request, *history, *monitor, *clock, calendar, *freeSpace,
                                       stopToken);
            // What the reading made and let go leaves the heaps of its threads holding pages,
            // which the allocator would keep: they go back to the system.
            ::malloc_trim(0);
            return read;
        },
        [this](std::optional<Refreshed> read) {
            if (read) {
                publishRefresh(std::move(*read));
            } else {
                publishStoppedReading();
            }
        });
}

void AppModel::publishStoppedReading() {
    // Stopped by Quit: the runs' ends the reading was to announce are announced without its
    // health, so that nothing shows a run still going that Quit has ended.
    refreshReading_ = false;
    refreshDue_ = false;
    for (auto* changes : {&changesInReading_, &changesWithRefresh_}) {
        for (const auto& change : *changes) {
            change(state_);
        }
        changes->clear();
    }
    emit stateChanged();
}

void AppModel::publishRefresh(Refreshed read) {
    refreshReading_ = false;
    if (!state_.historyRead) {
        // The first tick follows the first refresh once the event loop is free: never inside
        // construction, and its own history reads never ahead of the first window's.
        QMetaObject::invokeMethod(this, &AppModel::runScheduledWork, Qt::QueuedConnection);
    }
    state_.historyRead = true;
    // A pass does not suspend, so the fields are written in place and announced once, with
    // the changes that wait to be announced with it.
    for (const auto& change : changesInReading_) {
        change(state_);
    }
    changesInReading_.clear();
    state_.recentActivity = std::move(read.recentActivity);
    state_.assessments.clear();
    state_.fullReadRepositories.clear();
    state_.passwordRefusedRepositories.clear();
    state_.lastBackupByRepository.clear();
    state_.timelineByRepository.clear();
    freeSpaceRead_.clear();
    for (const auto& repository : read.repositories) {
        auto& judged = read.judged[repository.id];
        const auto& id = repository.id;
        if (judged.assessed.fullRead) {
            state_.fullReadRepositories.insert(id);
        }
        if (judged.assessed.passwordRefused || passwordMissing_.contains(id)) {
            state_.passwordRefusedRepositories.insert(id);
        }
        followLockRefusal(repository, judged.assessed.lockRefusal);
        evaluateNotifications(repository, judged.assessed.assessment, judged.consecutiveFailures);
        if (judged.lastBackup) {
            state_.lastBackupByRepository[id] = *judged.lastBackup;
        }
        state_.assessments.emplace(id, std::move(judged.assessed.assessment));
        state_.timelineByRepository.emplace(id, std::move(judged.timeline));
        freeSpaceRead_.emplace(id, judged.freeBytes);
    }
    state_.timeline = std::move(read.timeline);
    noteHeldUpBackups();
    // Started before the change is announced, so that a refresh asked for by one who hears
    // of it joins this reading rather than starting a second beside it.
    if (refreshDue_) {
        readHistory();
    }
    emit stateChanged();
}

HealthInputs AppModel::healthInputs(const Repository& repository) const {
    auto withFreeSpace = conditions(repository);
    withFreeSpace.freeBytes = freeBytes(repository);
    return readHealthInputs(repository, *history_, withFreeSpace);
}

DestinationConditions AppModel::conditions(const Repository& repository) const {
    return DestinationConditions{
        .pausedByApplication = isPaused(),
        .reachable = isDestinationReachable(repository),
        .secondsWithoutProgress = secondsWithoutProgress(repository.id),
        .freeBytes = std::nullopt,
        .localSnapshotsAvailable = localSnapshotsAvailable(repository.id),
        .passwordMissing = passwordMissing_.contains(repository.id),
        .listedBySourceSet = backsUpInto(state_, repository.id),
        .awaitsFolders = awaitsFolders(state_, repository.id),
        .keyringReadAt = keyringReadAt(repository.id),
    };
}

void AppModel::evaluateNotifications(const Repository& repository,
                                     const HealthAssessment& assessment,
                                     std::int64_t consecutiveFailures) {
    // The skipped files are known from a backup that ended in this run, by their paths; the
    // policy keeps only their digest.
    std::optional<std::string> skipped;
    if (const auto found = state_.skippedFiles.find(repository.id);
        found != state_.skippedFiles.end()) {
        auto paths = found->second.listed;
        std::ranges::sort(paths);
        skipped = fmt::format("{}\n+{}", fmt::join(paths, "\n"), found->second.more);
    }
    auto evaluation = policy_->evaluate(repository, assessment, consecutiveFailures,
                                        notificationHistory_, skipped);
    if (evaluation.history != notificationHistory_) {
        // Kept before posting, so that a notification is never posted twice for want of it.
        notificationHistory_ = std::move(evaluation.history);
        AppSettings::write(*AppSettings::open(options_.settingsFile),
                           AppSettings::notificationsPosted, notificationHistory_);
    }
    for (const auto& notification : evaluation.notifications) {
        notifier_->present(notification);
    }
}

} // namespace stowlark
