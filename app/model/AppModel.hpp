#pragma once

#include "app/model/AppModelState.hpp"
#include "app/model/BackgroundWork.hpp"
#include "app/model/LoginItem.hpp"
#include "app/model/TaskTokens.hpp"
#include "core/configuration/RepositoryConfiguration.hpp"
#include "core/system/Calendar.hpp"
#include "core/system/Environment.hpp"
#include "core/system/FreeSpaceReader.hpp"
#include "core/system/RemovableDisks.hpp"
#include "orchestration/scheduling/RetryWait.hpp"
#include "platform/sandbox/SandboxFileAccess.hpp"
#include "setup/diagnostics/UsageEvent.hpp"

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

class QTimer;
class QFileSystemWatcher;

namespace stowlark {

class BackupEngine;
class BackupQueue;
class SnapshotListingCache;
class BackupScheduler;
class ClockProviding;
class CrashReporter;
class CredentialStoring;
class DeferralReason;
class ExistingRepositoryConnector;
class HealthMonitor;
class HistoryStore;
class LeftoverLockRemoval;
class NetworkStateProviding;
class NotificationPolicy;
class NotificationPresenting;
class PowerStateProviding;
class RepositoryResolver;
class RepositoryStore;
class ResticDriver;
class RestoreDrill;
class SnapshotService;
class UsageTelemetry;
class VerificationService;
struct BackupRunReport;
struct DestinationConditions;
struct HealthInputs;

/// AppModel is the program's one application model: it owns every long-lived service, keeps
/// the published state that the screens read, refreshes it from the configuration and the
/// history, runs backups, checks and drills on its own schedule and on request, and edits the
/// configuration on the screens' behalf. It lives on the GUI thread; long work runs on
/// threads of its own and comes back with queued calls.
class AppModel final : public QObject {
    Q_OBJECT

public:
    /// Options are where the model finds the computer: its folders, clock, power, network,
    /// secrets and settings. system() is the real computer; tests point them elsewhere.
    struct Options {
        std::filesystem::path supportFolder;
        std::filesystem::path cacheFolder;
        std::filesystem::path resticExecutable;
        /// temporaryFolder holds the restore drills' scratch folders.
        std::filesystem::path temporaryFolder;
        std::shared_ptr<ClockProviding> clock;
        /// awakeClock times what must count only the time the computer was awake: how long a
        /// backup has made no progress.
        std::shared_ptr<const AwakeClock> awakeClock = std::make_shared<const SystemAwakeClock>();
        std::shared_ptr<PowerStateProviding> power;
        /// network is the scheduler's network probe; verificationNetwork the checks' own.
        std::shared_ptr<NetworkStateProviding> network;
        std::shared_ptr<NetworkStateProviding> verificationNetwork;
        Calendar calendar = Calendar::current();
        std::shared_ptr<CredentialStoring> credentials;
        /// removableDisks tells, at each question, which folders lie on a removable disk and
        /// whether it is there.
        RemovableDisks removableDisks = RemovableDisks::system();
        /// settingsFile holds the opt-ins; empty: the application's own settings.
        QString settingsFile;
        /// loginItem names the running program; only a program run from an installed tree
        /// registers at login.
        LoginItem loginItem;
        /// sandbox is where the access to the user's files is read.
        SandboxFileAccess::Sandbox sandbox;
        Environment environment;
        /// watchesSystem starts the timers and the wake and mount observers.
        bool watchesSystem = true;
        /// freeSpace reads the destinations' free space, off the GUI thread and within a
        /// wait, so that a hung network mount holds back neither the window nor a refresh.
        std::shared_ptr<const FreeSpaceReader> freeSpace =
            std::make_shared<const FreeSpaceReader>(FreeSpaceReader::standardWait);

        static Options system();
    };

    /// AppModel builds every service in a fixed order, loads the configuration, starts the
    /// first refresh, whose history is read off the GUI thread and published later (until
    /// then state().historyRead is false), and starts its timers and observers; the first
    /// scheduling tick follows that refresh's publication once the event loop is free. Throws the
    /// error of a configuration store or history database that cannot be opened.
    AppModel(std::shared_ptr<NotificationPresenting> notifier, Options options = Options::system(),
             QObject* parent = nullptr);
    ~AppModel() override;

    /// state is the published state; re-read it after every stateChanged.
    const AppModelState& state() const { return state_; }

    // Services the screens borrow.
    ResticDriver& driver() const { return *driver_; }
    CredentialStoring& credentials() const { return *credentials_; }
    RepositoryStore& store() const { return *store_; }
    HistoryStore& history() const { return *history_; }
    RepositoryResolver& resolver() const { return *resolver_; }
    /// sharedDriver and sharedHistory hand the services to work that keeps them past a call.
    std::shared_ptr<ResticDriver> sharedDriver() const { return driver_; }
    std::shared_ptr<HistoryStore> sharedHistory() const { return history_; }
    /// sharedCredentials and sharedStore hand them to the creation of a destination, which
    /// may finish after the screen that started it is gone.
    std::shared_ptr<CredentialStoring> sharedCredentials() const { return credentials_; }
    std::shared_ptr<RepositoryStore> sharedStore() const { return store_; }
    /// sharedQueue is the run queue, for work that takes its turn in it from a screen.
    std::shared_ptr<BackupQueue> sharedQueue() const { return queue_; }
    /// leftoverLocks removes the locks that ended runs of this computer left, for work that
    /// a screen starts.
    std::shared_ptr<const LeftoverLockRemoval> leftoverLocks() const { return leftoverLocks_; }
    /// snapshotListings keeps the whole listings of browsed snapshots in the cache folder.
    std::shared_ptr<SnapshotListingCache> snapshotListings() const { return snapshotListings_; }
    /// environment is where the services find the user's home and Desktop folders.
    const Environment& environment() const { return options_.environment; }
    /// sandbox is where the screens read how to grant access to the user's files.
    const SandboxFileAccess::Sandbox& sandbox() const { return options_.sandbox; }
    /// clock and calendar time what the model decides; the tray item shares them.
    const std::shared_ptr<ClockProviding>& clock() const { return options_.clock; }
    const Calendar& calendar() const { return options_.calendar; }
    NotificationPresenting& notifier() const { return *notifier_; }
    CrashReporter& crashReporter() const { return *crashReporter_; }
    UsageTelemetry& telemetry() const { return *telemetry_; }
    /// engineVersion is the version the running restic reports ("0.18.0"), asked off the GUI
    /// thread as the model starts: empty until it is known, and when restic cannot tell it.
    QString engineVersion() const { return engineVersion_; }
    /// engineAnswered is whether restic has answered the question for its version, with it or
    /// without it.
    bool engineAnswered() const { return engineAnswered_; }
    /// engineIsBundled is whether the running restic is the application's own copy.
    bool engineIsBundled() const { return engineIsBundled_; }

    /// setPausedUntil sets or clears the global pause of scheduled backups.
    void setPausedUntil(std::optional<Date> until);
    /// setNeedsOnboarding is how the onboarding sheet reports that it was dismissed.
    void setNeedsOnboarding(bool needsOnboarding);

    /// stopForQuit makes the model start nothing from then on: no tick, and no backup, check
    /// or restore test. Quit then stops the running ones with every other worker of the
    /// process (BackgroundWork::stopEverywhere), and each is recorded as it ends.
    void stopForQuit();
    /// noteLeftRunningAtQuit tells in the Log of each restic that Quit leaves running, killed
    /// but held by a destination that does not answer; nothing when there is none.
    void noteLeftRunningAtQuit();
    /// isQuitting is whether stopForQuit was called.
    bool isQuitting() const { return quitting_; }

    // Refresh and published state.
    /// refresh brings the published state up to date with the configuration and history: the
    /// configuration at once, unannounced; the history is read and judged on a thread of its
    /// own and published with one stateChanged. One reading runs at a time and each is
    /// published: a refresh asked for during one reads once it is published, together with
    /// every other asked for meanwhile.
    void refresh();
    /// requestRefresh is the Refresh command: it refreshes, and has the screens that read more
    /// than the published state (the Restore section's versions) read it again.
    void requestRefresh();
    /// isRefreshing is whether a refresh asked for is not published yet.
    bool isRefreshing() const { return refreshReading_ || refreshDue_; }
    /// isProbingKeyring is whether a probe of the keyring for destinations that wait out a
    /// locked one runs.
    bool isProbingKeyring() const { return keyringProbeRunning_; }
    /// isPasswordMissing is whether no password was found saved for the destination.
    bool isPasswordMissing(const RepositoryID& repository) const {
        return passwordMissing_.contains(repository);
    }
    /// healthInputs gathers what the health monitor judges for one destination, reading the
    /// history and the free space on the calling thread.
    HealthInputs healthInputs(const Repository& repository) const;
    /// Assessed is one destination's assessment, and whether damage found there stands.
    struct Assessed {
        HealthAssessment assessment;
        bool fullRead = false;
        bool passwordRefused = false;
        /// lockRefusal is the identifier of the destination's last run a lock refused.
        std::optional<std::string> lockRefusal;
    };
    /// evaluateNotifications posts what the notification policy finds due for a destination.
    void evaluateNotifications(const Repository& repository, const HealthAssessment& assessment,
                               std::int64_t consecutiveFailures);

    // Scheduling tick and login item.
    /// runScheduledWork decides, for every destination, whether a backup, check or drill is
    /// due now and starts it; postponements are logged once per distinct reason.
    void runScheduledWork();
    /// registerLoginItemIfNeeded writes the autostart entry once per installation, at most
    /// one attempt per run.
    void registerLoginItemIfNeeded();
    /// noteDeferral logs why a destination's backup waits, unless that was the last note.
    void noteDeferral(const DeferralReason& reason, const Repository& repository);

    // Backup, check and drill tasks.
    /// StartedBy is who asked for a task. A start the user asked for goes ahead whatever
    /// failure the schedule is waiting out, and counts as a change that could mend it.
    enum class StartedBy { user, schedule };
    /// backUpNow backs up the given destination, or every destination not paused itself. A
    /// destination no source set lists is kept for restoring, and one whose folders are not
    /// chosen yet has nothing to back up: nothing runs there, and its card says why.
    void backUpNow(const std::optional<Repository>& repository);
    /// stopBackup stops the destination's backup, under way or still waiting for its turn, and
    /// one started a moment ago that has not reached the engine yet; with none, it does nothing.
    /// Its activity reads as stopping at once, until the backup ends recorded as stopped.
    void stopBackup(const RepositoryID& repository);
    /// pausedSentence says why Back up now for every destination runs nothing on a paused one.
    static std::string pausedSentence(const Repository& repository);
    /// keptForRestoringSentence says why Back up now runs nothing on a destination no source
    /// set lists, and how to start.
    static std::string keptForRestoringSentence(const Repository& repository);
    /// noFolderChosenSentence says why nothing runs on a destination this computer is to back
    /// up into while no folder is chosen for it, and where folders are chosen.
    static std::string noFolderChosenSentence(const Repository& repository);
    /// The start operations start nothing on a busy destination, on a removable disk that is
    /// not there, nor on a destination without a saved password: a start the user asked for
    /// then says why (connect the disk, enter the password), on the destination and in the
    /// Log.
    void startBackup(const SourceSet& sourceSet, const Repository& repository,
                     StartedBy startedBy = StartedBy::user);
    void startCheck(const Repository& repository, bool deep, StartedBy startedBy = StartedBy::user);
    void startDrill(const Repository& repository, StartedBy startedBy = StartedBy::user);
    /// finishBackup ends a backup task: clears its marks, keeps its error, counts it and
    /// refreshes.
    void finishBackup(const Repository& repository, const BackupRunReport& report);
    /// finishActivity ends a check or drill task with how it went.
    void finishActivity(const Repository& repository, const ActivityOutcome& outcome,
                        UsageEvent event);

    // Locks left behind.
    /// LockRemovalResult is how removing a destination's stale locks went: what restic
    /// removed and what is left, or the sentence of why it could not be done.
    struct LockRemovalResult {
        StaleLockRemoval::Outcome outcome;
        std::optional<std::string> failure;
    };
    /// removeStaleLocks runs restic's unlock on the destination off the GUI thread, which
    /// removes only the locks restic counts stale, and hands how it went to done on the GUI
    /// thread.
    void removeStaleLocks(const Repository& repository,
                          std::function<void(const LockRemovalResult&)> done);
    /// owesLockRemoval is whether a destination where a run was interrupted (see
    /// removeLocksOfInterruptedRuns) has not had restic's unlock run yet.
    bool owesLockRemoval() const { return !locksOwed_.empty(); }

    // Edits. Each returns the text to show when the change could not be saved.
    /// addRepository takes in a destination the configuration holds. When this computer backs
    /// up into it, every source set lists it, or, while there is none, the first one made
    /// will; otherwise no set lists it, and it is kept for restoring until Back up here.
    std::optional<std::string> addRepository(const Repository& repository, bool backUpInto = true);
    /// existingRepositoryConnector connects existing backups and mends saved passwords with
    /// this model's restic, keyring and configuration; its work belongs on a worker thread.
    std::shared_ptr<ExistingRepositoryConnector> existingRepositoryConnector() const;
    /// connectedExistingRepository takes in a destination the connector added, as
    /// addRepository does: this computer backs up into it only when the user chose so when
    /// connecting it. The Log says where it was connected, and the state is refreshed.
    /// Returns the sentence of a failed save, as addRepository does.
    std::optional<std::string> connectedExistingRepository(const Repository& repository,
                                                           bool backUpInto);
    /// replacedRepositoryPassword notes in the Log that a destination's saved password was
    /// replaced by one that opens it, refreshes, and lets the schedule try the destination
    /// again at once.
    void replacedRepositoryPassword(const Repository& repository);
    std::optional<std::string> removeRepository(const Repository& repository);
    /// backUpHere makes every source set back up into a destination kept for restoring, then
    /// backs up into it. With no folder chosen yet there is nothing to back up: its card then
    /// says where folders are chosen, which will back up into it; so it does when the change
    /// could not be saved.
    void backUpHere(const Repository& repository);
    std::optional<std::string> addSourceFolders(const std::vector<std::string>& paths,
                                                const std::optional<SourceSetID>& sourceSet);
    std::optional<std::string> removeSourceFolder(const std::string& path,
                                                  const SourceSetID& sourceSet);
    std::optional<std::string> setSchedule(const BackupSchedule& schedule,
                                           const SourceSetID& sourceSet);

    // Status texts and queries.
    bool isPaused() const;
    HealthState overallState() const;
    std::string statusHeadline() const;
    std::optional<Date> lastBackupDate() const;
    std::optional<std::int64_t> protectedBytes() const;
    bool engineLacksFullDiskAccess() const;
    bool isDestinationReachable(const Repository& repository) const;
    /// absentDiskSentence is what a start on the destination says while the removable disk it
    /// lies on is not there; none otherwise. Nothing runs restic there meanwhile: it would
    /// find the empty folder an unplugged disk leaves, or none, and report that there is no
    /// backup, advice that could lead the user to remove a healthy one.
    std::optional<std::string> absentDiskSentence(const Repository& repository) const;
    /// freeBytes is the space left where the destination lies; none for a server, a removable
    /// disk that is not there, and a file system that did not tell within the free-space
    /// reader's deadline. It waits for the file system: never call it on the GUI thread. The
    /// model itself reads free space only in a refresh's reading, off the GUI thread.
    std::optional<std::int64_t> freeBytes(const Repository& repository) const;
    /// probeEngineFullDiskAccess finds out with a dry-run backup to the first destination
    /// within reach whether restic reads what the application reads; one probe at a time.
    void probeEngineFullDiskAccess();
    /// isProbingEngineAccess is whether a probe is running.
    bool isProbingEngineAccess() const { return probeRunning_; }
    /// lockOwnerIsAlive is the process-alive test of the stale-lock detector; any thread.
    static bool lockOwnerIsAlive(std::int64_t processID);

signals:
    /// stateChanged is emitted after the published state changed.
    void stateChanged();
    /// engineVersionChanged is emitted once restic answered (see engineAnswered), whether or
    /// not engineVersion is known then.
    void engineVersionChanged();
    /// refreshStarted is emitted as each refresh is asked for, once it has taken the
    /// configuration: its reading of the history starts then, or once the reading under way is
    /// published; a stateChanged follows.
    void refreshStarted();
    /// scheduledWorkRan is emitted after each scheduling tick that looked at the destinations.
    void scheduledWorkRan();
    /// refreshRequested is emitted when the user asks for a refresh, for the screens that
    /// read more than the published state.
    void refreshRequested();

private:
    struct RefreshRequest;
    struct Refreshed;
    void publish(const std::function<void(AppModelState&)>& change);
    /// refreshWith refreshes, and makes the change to the state when the refresh is
    /// published, announced with it.
    void refreshWith(const std::function<void(AppModelState&)>& change);
    /// reloadConfiguration brings the configuration's part of the state up to date.
    void reloadConfiguration();
    /// refreshRequest names what the history is to be read for.
    RefreshRequest refreshRequest() const;
    void startRefresh();
    /// readHistory starts a refresh's reading, which announces the changes waiting for it.
    void readHistory();
    /// readForRefresh reads and judges what a refresh publishes; any thread. None once
    /// stopToken is triggered.
    static std::optional<Refreshed>
    readForRefresh(const RefreshRequest& request, const HistoryStore& history,
                   const HealthMonitor& monitor, const ClockProviding& clock,
                   const Calendar& calendar, const FreeSpaceReader& freeSpace,
                   std::stop_token stopToken);
    /// publishRefresh publishes a refresh's reading, and starts the next if one is due.
    void publishRefresh(Refreshed read);
    /// publishStoppedReading announces the changes waiting for a reading that was stopped.
    void publishStoppedReading();
    /// conditions are what the GUI thread knows of a destination's surroundings; its free
    /// space is left to be read elsewhere.
    DestinationConditions conditions(const Repository& repository) const;
    /// freeSpaceFolder is the folder whose file system's free space is the destination's;
    /// none for a server and for a removable disk that is not there.
    std::optional<std::filesystem::path> freeSpaceFolder(const Repository& repository) const;
    void reloadLists(AppModelState& state) const;
    /// followSourcesForSnapshots chooses the snapshot backend anew when the folders being
    /// backed up changed.
    void followSourcesForSnapshots();
    /// localSnapshotsAvailable is whether a backup into the destination can read a folder set
    /// through a local snapshot: without one, whether a backup used one says nothing the user
    /// could change, so health does not judge it.
    bool localSnapshotsAvailable(const RepositoryID& repository) const;
    /// isDiskConnected is whether the removable disk a destination lies on is there; none for
    /// a destination that lies on no removable disk.
    std::optional<bool> isDiskConnected(const Repository& repository) const;
    std::optional<std::string> saveEdit(const std::function<void(RepositoryConfiguration&)>& edit);
    /// awaitFolders notes that the first folder set made lists the destination; false when
    /// the note could not be written.
    bool awaitFolders(const RepositoryID& id) const;
    /// isAwaitingFolders is whether the first folder set made will list the destination.
    bool isAwaitingFolders(const RepositoryID& id) const;
    std::optional<std::string> destinationInside(const std::vector<std::string>& folders) const;
    void startDueCheckOrDrill(const Repository& repository);
    /// noteMended records that the mender was seen now for the destination: a failure before
    /// it that the mender mends is no longer waited out.
    void noteMended(const RepositoryID& repository, Mender mender);
    /// noteChangesThatMend notes a mend when the tick finds the destination's location
    /// changed, its removable disk connected, or much more space free there since the last
    /// tick.
    void noteChangesThatMend(const Repository& repository);
    /// newestRun is the destination's newest backup, check or restore test, by finish.
    std::optional<RunRecord> newestRun(const RepositoryID& repository) const;
    /// mendsSeen is what was seen that mends failures of the destination.
    const MendsSeen& mendsSeen(const RepositoryID& repository) const;
    /// keyringReadAt is when a look at the keyring last read the destination's password.
    std::optional<Date> keyringReadAt(const RepositoryID& repository) const;
    /// probeKeyring reads, off the GUI thread, the saved passwords of destinations that wait
    /// out a keyring that would not hand them over, or that had none; one found readable ends
    /// its wait and the schedule runs at once. One probe at a time, at most one a tick.
    void probeKeyring(const std::vector<RepositoryID>& repositories);
    /// noteIfPasswordMissing keeps a destination whose run found no saved password among
    /// those that start nothing.
    void noteIfPasswordMissing(const Repository& repository,
                               const std::optional<StowlarkError>& error);
    /// foundPasswordMissing ends a task that found, before it ran anything, that the
    /// destination has no saved password: no run is recorded, nothing starts there until a
    /// password is entered, and a start the user asked for says why.
    void foundPasswordMissing(const Repository& repository, RunKind kind, StartedBy startedBy);
    /// tellNotStarted says on the destination and in the Log why a start the user asked for
    /// did not start.
    void tellNotStarted(const Repository& repository, RunKind kind, const std::string& why);
    /// failureHoldsUntil is when the schedule may next start work on the destination after
    /// its newest backup, check or restore test, as the table of waits tells for its failure
    /// and what was seen since; none when nothing holds it.
    std::optional<Date> failureHoldsUntil(const Repository& repository,
                                          const RunRecord& newest) const;
    /// admitsStart is false when the destination lies on a removable disk that is not there,
    /// has no saved password, or still holds a restic that an ended run left running, and then
    /// tells a start of the kind the user asked for why; a start the user asked for that it
    /// admits is noted as a mend.
    bool admitsStart(const Repository& repository, RunKind kind, StartedBy startedBy);
    void mendIdentifiers();
    /// followLockRefusal reads, once per refused run and off the GUI thread, the locks of a
    /// destination whose last run a lock refused, and publishes the stale one it finds.
    void followLockRefusal(const Repository& repository, const std::optional<std::string>& run);
    void watchSystemEvents();
    /// removeLocksOfInterruptedRuns notes the configured destinations of runs the program did
    /// not live to end, whose restic, killed with it, left its lock, and removes their stale
    /// locks (removeOwedLocks).
    void removeLocksOfInterruptedRuns(const std::vector<RunRecord>& interrupted);
    /// removeOwedLocks runs restic's unlock, off the GUI thread, on each destination that owes
    /// one and has none under way: only locks restic counts stale go, and the password is read
    /// without asking to unlock the keyring. One that cannot run now (a locked keyring, a disk
    /// not there, a restic an ended run left waiting on the destination) is tried again at the
    /// next tick.
    void removeOwedLocks();
    void applyProgress(const RepositoryID& repository, std::uint64_t token,
                       const OperationProgress& progress);
    /// secondsWithoutProgress is how long the destination's backup under way has reported no
    /// progress; none while no backup runs there.
    std::optional<double> secondsWithoutProgress(const RepositoryID& repository) const;
    /// noteHeldUpBackups tells in the Log, once for each backup under way and cause, why the
    /// published health says it is held up.
    void noteHeldUpBackups();

private slots:
    void handlePrepareForSleep(bool goingToSleep);

private:
    Options options_;
    AppModelState state_;

    std::shared_ptr<BackupQueue> queue_;
    std::shared_ptr<SnapshotService> snapshots_;
    /// snapshotRefusals_ are the folder sets whose backups read the live disk, each with its
    /// reason.
    std::map<std::vector<std::string>, std::string> snapshotRefusals_;
    /// snapshotSources_ are the folder sets the snapshot backend was chosen for; empty
    /// optional before the first choice.
    std::optional<std::vector<std::vector<std::string>>> snapshotSources_;
    /// monitor_ is shared with the refreshes' threads, which may outlive the model at Quit.
    std::shared_ptr<const HealthMonitor> monitor_;
    std::unique_ptr<NotificationPolicy> policy_;
    /// notificationHistory_ is when the policy last posted each notification key; kept in the
    /// settings, so that a restart posts nothing that was told already.
    std::map<std::string, Date> notificationHistory_;
    /// refreshReading_ is whether a refresh's reading is under way; refreshDue_ whether a
    /// refresh was asked for since it started.
    bool refreshReading_ = false;
    bool refreshDue_ = false;
    /// changesWithRefresh_ wait to be announced with the next reading that starts;
    /// changesInReading_ are announced with the reading under way.
    std::vector<std::function<void(AppModelState&)>> changesWithRefresh_;
    std::vector<std::function<void(AppModelState&)>> changesInReading_;
    QTimer* refreshTimer_ = nullptr;
    QTimer* scheduleTimer_ = nullptr;
    QFileSystemWatcher* mountWatcher_ = nullptr;
    std::unique_ptr<BackupScheduler> scheduler_;
    std::unordered_map<RepositoryID, std::string> lastDeferralNoted_;
    /// mendsSeen_ is when each mender was last seen for each destination; in memory only, so
    /// after a restart a failure is waited out from its time.
    std::unordered_map<RepositoryID, MendsSeen> mendsSeen_;
    /// SeenByTick is what the last tick saw of a destination, to notice changes that mend.
    struct SeenByTick {
        RepositoryBackend backend;
        std::optional<bool> diskConnected;
        std::optional<std::int64_t> freeBytes;
    };
    std::unordered_map<RepositoryID, SeenByTick> seenByTick_;
    /// freeSpaceRead_ is each destination's free space as the newest published refresh read
    /// it; the tick judges from it and never reads the file system itself.
    std::unordered_map<RepositoryID, std::optional<std::int64_t>> freeSpaceRead_;
    bool attemptedLoginItem_ = false;
    /// quitting_: Quit is stopping the work, and nothing starts any more.
    bool quitting_ = false;
    /// passwordMissing_ are the destinations found without a saved password: nothing starts
    /// on them until one is entered, and their cards offer to enter it.
    std::unordered_set<RepositoryID> passwordMissing_;
    /// placingPasswords_ holds the scheduled work back while a password that several
    /// destinations shared is tried on them, so that none fails for want of it meanwhile.
    bool placingPasswords_ = false;
    /// keyringProbeRunning_ and keyringProbedAt_ keep keyring probes one at a time and one a
    /// tick, so that a keyring that asks the user to unlock it asks at most that often.
    bool keyringProbeRunning_ = false;
    std::optional<Date> keyringProbedAt_;
    std::shared_ptr<ResticDriver> driver_;
    std::shared_ptr<SnapshotListingCache> snapshotListings_;
    std::shared_ptr<CredentialStoring> credentials_;
    std::shared_ptr<RepositoryStore> store_;
    std::shared_ptr<HistoryStore> history_;
    /// refreshHistory_ is the same history, read by the refreshes alone.
    std::shared_ptr<const HistoryStore> refreshHistory_;
    std::shared_ptr<RepositoryResolver> resolver_;
    std::shared_ptr<NotificationPresenting> notifier_;
    std::shared_ptr<CrashReporter> crashReporter_;
    std::shared_ptr<UsageTelemetry> telemetry_;
    std::shared_ptr<BackupEngine> engine_;
    std::shared_ptr<VerificationService> verification_;
    std::shared_ptr<RestoreDrill> drill_;
    std::shared_ptr<const StaleLockRemoval> staleLockRemoval_;
    std::shared_ptr<const LeftoverLockRemoval> leftoverLocks_;
    /// lockRefusalsRead_ is, for each destination, the refused run whose locks were read.
    std::unordered_map<RepositoryID, std::string> lockRefusalsRead_;
    /// locksOwed_ are the destinations where an interrupted run may have left its lock, until
    /// restic's unlock has run there; owedRemovalsRunning_ those where it runs now.
    std::unordered_set<RepositoryID> locksOwed_;
    std::unordered_set<RepositoryID> owedRemovalsRunning_;

    TaskTokens backupTasks_;
    /// progressAt_ is when each backup under way started or last reported progress, on the
    /// awake clock: a suspend during a backup is no time without progress.
    std::unordered_map<RepositoryID, AwakeClock::TimePoint> progressAt_;
    /// heldUpNoted_ are the causes, by finding kind, that the Log was told of for each backup
    /// under way.
    std::unordered_map<RepositoryID, std::set<HealthFinding::Kind>> heldUpNoted_;
    /// backupStops_ stop each destination's backup task from its start, before the engine
    /// knows of the run and could cancel it.
    std::unordered_map<RepositoryID, std::stop_source> backupStops_;
    TaskTokens activityTasks_;
    bool probeRunning_ = false;
    QString engineVersion_;
    bool engineAnswered_ = false;
    bool engineIsBundled_ = false;
    // Declared last so that its threads are stopped and joined before anything they use goes.
    BackgroundWork work_{this};
};

} // namespace stowlark
