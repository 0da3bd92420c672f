#include "app/model/AppModel.hpp"

#include "app/model/AppSettings.hpp"
#include "app/shell/notifications/NotificationPresenting.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/InterruptedRuns.hpp"
#include "core/secrets/KeychainCredentialStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "core/system/Hostname.hpp"
#include "core/system/PrivateFolders.hpp"
#include "core/system/StowlarkPaths.hpp"
#include "core/system/UserFolders.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "engine/driver/ResticEngineLocator.hpp"
#include "engine/process/LeftoverFolders.hpp"
#include "engine/process/PasswordChannel.hpp"
#include "orchestration/backup/BackupEngine.hpp"
#include "orchestration/control/BackupQueue.hpp"
#include "orchestration/control/LeftoverLockRemoval.hpp"
#include "orchestration/control/RetryPolicy.hpp"
#include "orchestration/control/StaleLockDetector.hpp"
#include "orchestration/scheduling/BackupScheduler.hpp"
#include "orchestration/snapshots/NoSnapshotBackend.hpp"
#include "orchestration/snapshots/SnapshotBackend.hpp"
#include "orchestration/snapshots/SnapshotBackendChoice.hpp"
#include "orchestration/snapshots/SnapshotService.hpp"
#include "platform/network/SystemNetworkState.hpp"
#include "platform/power/SystemPowerState.hpp"
#include "proof/browsing/SnapshotListingCache.hpp"
#include "proof/drills/RestoreDrill.hpp"
#include "proof/health/HealthMonitor.hpp"
#include "proof/notifications/NotificationPolicy.hpp"
#include "proof/verification/VerificationService.hpp"
#include "setup/crash/CrashReporter.hpp"
#include "setup/diagnostics/UsageTelemetry.hpp"

#include <QDBusConnection>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <fmt/format.h>
#include <system_error>

namespace stowlark {

namespace {

constexpr int refreshIntervalMilliseconds = 30'000;
constexpr int scheduleIntervalMilliseconds = 60'000;
/// refreshCacheKiB is the page cache of the refreshes' own history connection.
constexpr std::int64_t refreshCacheKiB = 4 * 1024;

bool readOptIn(const QString& settingsFile, const BoolSetting& setting) {
    return AppSettings::read(*AppSettings::open(settingsFile), setting);
}

} // namespace

AppModel::Options AppModel::Options::system() {
    Options options{
        .supportFolder = StowlarkPaths::applicationSupport(),
        .cacheFolder = StowlarkPaths::cacheDirectory(),
        .resticExecutable =
            ResticEngineLocator::resolve(ResticEngineLocator::Installation::current()),
        .temporaryFolder = UserFolders::temporary(),
        .clock = std::make_shared<SystemClock>(),
        .power = std::make_shared<SystemPowerState>(),
        .network = std::make_shared<SystemNetworkState>(),
        .verificationNetwork = std::make_shared<SystemNetworkState>(),
        .calendar = Calendar::current(),
        .credentials = std::make_shared<KeychainCredentialStore>("com.vantorel", false),
        .removableDisks = RemovableDisks::system(),
        .settingsFile = {},
        .loginItem = LoginItem::current(),
        .sandbox = {},
        .environment = processEnvironment(),
        .watchesSystem = true,
    };
    return options;
}

AppModel::AppModel(std::shared_ptr<NotificationPresenting> notifier, Options options,
                   QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    const auto& support = options_.supportFolder;
    const auto& clock = options_.clock;

    queue_ = std::make_shared<BackupQueue>(2);
    // The backend follows the sources, which are read below; until then none is chosen.
    snapshots_ = std::make_shared<SnapshotService>(
        support / "snapshot", support / "snapshots-in-flight.json",
        std::make_shared<NoSnapshotBackend>(NoSnapshotBackend::noLocalSnapshots), 3);
    monitor_ = std::make_shared<HealthMonitor>(clock);
    policy_ = std::make_unique<NotificationPolicy>(clock);
    // What was posted before a restart is held back as if this run had posted it. Skipped
    // files an earlier version kept by their paths are kept by their digest from now on, and an
    // entry whose time cannot be read goes, with whatever paths its key names.
    {
        const auto settings = AppSettings::open(options_.settingsFile);
        auto posted = AppSettings::read(*settings, AppSettings::notificationsPosted);
        notificationHistory_ = NotificationPolicy::withoutPaths(posted);
        if (notificationHistory_ != posted ||
            AppSettings::holdsUnreadable(*settings, AppSettings::notificationsPosted)) {
            AppSettings::write(*settings, AppSettings::notificationsPosted, notificationHistory_);
        }
    }
    scheduler_ = std::make_unique<BackupScheduler>(clock, options_.power, options_.network,
                                                   options_.calendar);

    tryCreatePrivateFolders(options_.cacheFolder);
    // The runs of a copy that was killed left their folders behind: password channels, the
    // drills' scratch folders, the drills' and checks' own caches (which can hold a whole
    // snapshot's trees). Those of a copy that still runs, here or on another computer sharing
    // the home folder, stay. A large tree on a slow disk must not hold back the first window.
    work_.run(
        [cache = options_.cacheFolder,
         temporary = options_.temporaryFolder](std::stop_token stopToken) {
            PasswordChannel::removeLeftovers();
            const std::pair<std::filesystem::path, std::string_view> leftovers[] = {
                {cache, RestoreDrill::cacheFolderPrefix},
                {cache, ResticDriver::checkCacheFolderPrefix},
                {temporary, RestoreDrill::scratchFolderPrefix},
            };
            int removed = 0;
            for (const auto& [folder, prefix] : leftovers) {
                removed += LeftoverFolders::remove(folder, prefix, stopToken);
            }
            return removed;
        },
        [](int) {});
    driver_ = std::make_shared<ResticDriver>(options_.resticExecutable, options_.cacheFolder,
                                             ResticGlobalOptions{});
    engineIsBundled_ = ResticEngineLocator::isBundled(options_.resticExecutable,
                                                      ResticEngineLocator::Installation::current());
    // restic's answer is remembered by the driver, so the runs that follow do not wait for it.
    work_.run(
        [driver = driver_](std::stop_token) {
            try {
                return QString::fromStdString(driver->version()).trimmed();
            } catch (const std::exception&) {
                return QString();
            }
        },
        [this](QString version) {
            engineVersion_ = std::move(version);
            engineAnswered_ = true;
            emit engineVersionChanged();
        });
    credentials_ = options_.credentials;
    store_ = std::make_shared<RepositoryStore>(support / "repositories.json");
    history_ = std::make_shared<HistoryStore>(support / "history.sqlite");
    // Before any run starts, and before identifiers are mended so that the records follow
    // them: the runs a copy that was killed, crashed or lost power under left open are on
    // record as interrupted from now on.
    const auto interrupted = recordInterruptedRuns(*history_, store_->repositories());
    // The refresh's long reads go through a connection of their own: on the shared one, the
    // GUI thread's short reads (the scheduling tick's) would queue behind them. Its cache is
    // small: each reading goes once over the window's checks and drills, which a larger cache
    // would only keep in memory between readings.
    refreshHistory_ =
        std::make_shared<const HistoryStore>(support / "history.sqlite", refreshCacheKiB);
    snapshotListings_ = std::make_shared<SnapshotListingCache>(
        options_.cacheFolder / "listings", SnapshotListingCache::defaultCapacityBytes, history_);
    // Every run looks for an external disk where the model's own disks say it is.
    resolver_ = std::make_shared<RepositoryResolver>(
        credentials_, RepositoryResolver::sessionSshAgent(), options_.removableDisks);
    notifier_ = std::move(notifier);
    // Before anything reads a destination by its identifier.
    mendIdentifiers();

    crashReporter_ = std::make_shared<CrashReporter>(
        support / "CrashReports", readOptIn(options_.settingsFile, AppSettings::crashReporting));
    telemetry_ = std::make_shared<UsageTelemetry>(
        support / "usage.json", readOptIn(options_.settingsFile, AppSettings::usageTelemetry),
        clock);
    crashReporter_->install();

    engine_ = std::make_shared<BackupEngine>(
        driver_, resolver_, history_, queue_, snapshots_,
        StaleLockDetector(Hostname::current(), &AppModel::lockOwnerIsAlive), clock,
        RetryPolicy::standard(), Hostname::current());
    leftoverLocks_ = std::make_shared<const LeftoverLockRemoval>(
        driver_, history_, StaleLockDetector(Hostname::current(), &AppModel::lockOwnerIsAlive));
    staleLockRemoval_ = std::make_shared<const StaleLockRemoval>(
        driver_, resolver_, history_, clock, Hostname::current(), &AppModel::lockOwnerIsAlive);
    verification_ = std::make_shared<VerificationService>(
        driver_, resolver_, history_, queue_, clock, options_.verificationNetwork, leftoverLocks_);
    drill_ = std::make_shared<RestoreDrill>(driver_, resolver_, history_, queue_, clock,
                                            Hostname::current(), options_.temporaryFolder,
                                            leftoverLocks_);

    state_.repositories = store_->repositories();
    state_.sourceSets = store_->sourceSets();
    state_.needsOnboarding = state_.repositories.empty();
    followSourcesForSnapshots();
    removeLocksOfInterruptedRuns(interrupted);

    // A long history must not hold back the first window: it is read on a thread of its own,
    // and the screens say that it is being read until the refresh is published.
    startRefresh();

    if (options_.watchesSystem) {
        refreshTimer_ = new QTimer(this);
        refreshTimer_->setInterval(refreshIntervalMilliseconds);
        connect(refreshTimer_, &QTimer::timeout, this, &AppModel::refresh);
        refreshTimer_->start();
        scheduleTimer_ = new QTimer(this);
        scheduleTimer_->setInterval(scheduleIntervalMilliseconds);
        connect(scheduleTimer_, &QTimer::timeout, this, &AppModel::runScheduledWork);
        scheduleTimer_->start();
        watchSystemEvents();
    }
}

AppModel::~AppModel() {
    // A running backup ends only when cancelled, and its thread is joined as the model goes.
    for (const auto& repository : state_.runningRepositories) {
        engine_->cancel(repository);
    }
}

void AppModel::watchSystemEvents() {
    // logind announces the end of a sleep with PrepareForSleep(false); where there is no
    // system bus or no logind, nothing is connected and the timer alone drives the ticks.
    QDBusConnection::systemBus().connect(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
        SLOT(handlePrepareForSleep(bool)));

    // A disk being mounted adds a folder to a media folder. The user's own media folders may
    // appear only with the first mount, so the shared ones are watched as well. A disk
    // unmounted from a folder that stays changes no folder: the minute's tick finds it.
    mountWatcher_ = new QFileSystemWatcher(this);
    const auto watchMediaFolders = [this] {
        for (const auto& folder : options_.removableDisks.mediaFolders()) {
            const auto path = QString::fromStdString(folder.string());
            std::error_code ignored;
            if (!mountWatcher_->directories().contains(path) &&
                std::filesystem::is_directory(folder, ignored)) {
                mountWatcher_->addPath(path);
            }
        }
    };
    watchMediaFolders();
    connect(mountWatcher_, &QFileSystemWatcher::directoryChanged, this, [this, watchMediaFolders] {
        watchMediaFolders();
        runScheduledWork();
    });
}

void AppModel::handlePrepareForSleep(bool goingToSleep) {
    if (!goingToSleep) {
        runScheduledWork();
    }
}

void AppModel::publish(const std::function<void(AppModelState&)>& change) {
    change(state_);
    emit stateChanged();
}

void AppModel::setPausedUntil(std::optional<Date> until) {
    publish([&](AppModelState& state) { state.pausedUntil = until; });
}

void AppModel::setNeedsOnboarding(bool needsOnboarding) {
    publish([&](AppModelState& state) { state.needsOnboarding = needsOnboarding; });
}

void AppModel::stopForQuit() {
    quitting_ = true;
}

void AppModel::noteLeftRunningAtQuit() {
    for (const auto& location : driver_->leftRunning()) {
        const auto repository = std::ranges::find_if(state_.repositories, [&](const auto& each) {
            return each.resticLocation() == location;
        });
        const auto name = repository == state_.repositories.end() ? location : repository->name;
        history_->log(LogLevel::warning, "app",
                      fmt::format("Stowlark quit while the backup engine of a stopped run on "
                                  "“{}” still waited for the destination to answer; it ends once "
                                  "the destination answers.",
                                  name),
                      repository == state_.repositories.end() ? std::nullopt
                                                              : std::optional(repository->id));
    }
}

void AppModel::followSourcesForSnapshots() {
    std::vector<std::vector<std::string>> sources;
    for (const auto& set : state_.sourceSets) {
        sources.push_back(set.paths);
    }
    if (snapshotSources_ == sources) {
        return;
    }
    // Each set's own file system decides, and whether this user may snapshot it: a refusal
    // known now costs no backup its attempts, and tells that set's own reason.
    auto choices = chooseSnapshotBackends(sources, options_.supportFolder / "snapshot");
    snapshotRefusals_ = choices.refused;
    snapshots_->useBackend(std::move(choices.backend), std::move(choices.refused));
    snapshotSources_ = std::move(sources);
}

bool AppModel::localSnapshotsAvailable(const RepositoryID& repository) const {
    return std::ranges::any_of(state_.sourceSets, [&](const SourceSet& set) {
        return set.backsUpInto(repository) && !set.paths.empty() &&
               !snapshotRefusals_.contains(set.paths);
    });
}

void AppModel::reloadLists(AppModelState& state) const {
    state.repositories = store_->repositories();
    state.sourceSets = store_->sourceSets();
    state.awaitingFolders.clear();
    // The note counts only until the first source set is made, which then lists them.
    if (state.sourceSets.empty()) {
        for (const auto& text : AppSettings::read(*AppSettings::open(options_.settingsFile),
                                                  AppSettings::awaitingFolders)) {
            if (const auto uuid = Uuid::fromString(text)) {
                state.awaitingFolders.insert(RepositoryID(*uuid));
            }
        }
    }
}

std::optional<bool> AppModel::isDiskConnected(const Repository& repository) const {
    if (const auto* folder = repository.backend.get_if<RepositoryBackend::LocalFolder>()) {
        if (!options_.removableDisks.volumeFolder(folder->path)) {
            return std::nullopt;
        }
        return options_.removableDisks.diskOfFolderIsPresent(folder->path);
    }
    if (const auto* disk = repository.backend.get_if<RepositoryBackend::ExternalDisk>()) {
        return options_.removableDisks.mountedVolume(disk->volumeName).has_value();
    }
    return std::nullopt;
}

} // namespace stowlark
