#pragma once

#include "core/exclusions/ExcludeRuleSet.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/secrets/ResticRepositoryReference.hpp"
#include "core/system/Atomic.hpp"
#include "engine/command/ResticCommand.hpp"
#include "engine/command/ResticGlobalOptions.hpp"
#include "engine/command/RetentionPolicy.hpp"
#include "engine/driver/ResticCapabilities.hpp"
#include "engine/output/BackupResult.hpp"
#include "engine/output/CheckResult.hpp"
#include "engine/output/RepositoryStats.hpp"
#include "engine/output/ResticLock.hpp"
#include "engine/output/ResticMessage.hpp"
#include "engine/output/ResticRepositoryConfig.hpp"
#include "engine/output/RestoreResult.hpp"
#include "engine/process/ResticProcess.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// ResticDriver is the one entry to restic: it runs restic commands against repositories,
/// decodes what restic writes, stops it early on failures no retry cures, retries once with
/// a fresh cache after an unusable one, and offers each repository operation with its typed
/// result. One driver is shared by every service; its functions may run at the same time.
class ResticDriver {
public:
    /// Run is the result of one run of the run core.
    struct Run {
        ResticProcessOutcome outcome;
        /// messages are those kept during the run (KeptMessages: what results are made
        /// of), in the order they arrived.
        std::vector<ResticMessage> messages;
        /// unkeptItemErrors counts the item errors that arrived after the kept ones.
        std::int64_t unkeptItemErrors = 0;
        /// rawStdout is restic's standard output as read, present exactly when captured.
        std::optional<std::string> rawStdout;
        /// error is the run's failure, absent when the run succeeded.
        std::optional<StowlarkError> error;

        bool operator==(const Run&) const = default;
    };

    using ProcessHandler = std::function<void(const std::shared_ptr<ResticProcess>&)>;
    using MessageHandler = std::function<void(const ResticMessage&)>;
    using ProgressHandler = std::function<void(const ResticStatus&)>;
    using NodeHandler = std::function<bool(const ResticNode&)>;
    using TextHandler = std::function<void(const std::string&)>;
    using OutputHandler = std::function<void(std::string_view)>;

    /// defaultCapturedOutputLimit is the most standard output a run keeps when it captures.
    static constexpr std::size_t defaultCapturedOutputLimit = std::size_t{256} * 1024 * 1024;

    /// RunParameters says how the run core runs one command.
    struct RunParameters {
        /// repository is absent for a command without one.
        std::optional<ResticRepositoryReference> repository;
        /// capturingStandardOutput keeps standard output as raw bytes instead of decoding it.
        bool capturingStandardOutput = false;
        /// capturedOutputLimit is the most a capturing run keeps: past it, restic is stopped
        /// and the run fails as malformedResticOutput.
        std::size_t capturedOutputLimit = defaultCapturedOutputLimit;
        /// onStandardOutput, when present, receives standard output's bytes as they are
        /// read, on a reading thread, instead of having them decoded or captured.
        OutputHandler onStandardOutput;
        /// timeout is the run's time limit in seconds; absent for none.
        std::optional<double> timeout;
        /// globalOptions are this run's options; absent: the driver's.
        std::optional<ResticGlobalOptions> globalOptions;
        /// stoppingOnPermanentFailure stops restic as soon as its standard error shows that
        /// the destination refuses the credentials or is full.
        bool stoppingOnPermanentFailure = false;
        /// isCacheRetry is true only for the run the cache retry starts.
        bool isCacheRetry = false;
        /// onProcess receives the process before it starts, so that the caller can cancel it.
        ProcessHandler onProcess;
        /// onMessage receives every decoded message as it arrives, on a reading thread; the
        /// message is valid during the call only, and a handler that keeps it copies it.
        MessageHandler onMessage;
    };

    /// terminationGracePeriod is the seconds between restic's interrupt and its kill.
    static constexpr double terminationGracePeriod = 20;
    /// maximumLineLength is the longest output line decoded, in bytes.
    static constexpr std::int64_t maximumLineLength = 1048576;
    /// pinnedVersion is the restic version the system is built against and brings as its own
    /// copy; every version from ResticCapabilities::oldestSupported on runs as well.
    static constexpr std::string_view pinnedVersion = "0.18.0";
    /// cacheRetryNotice is what onUnrecognizedOutput hears before the cache retry.
    static constexpr std::string_view cacheRetryNotice =
        "local cache was unreadable; clearing it and retrying";

    /// checkCacheFolderPrefix begins the name of the folder, in the cache folder, that holds
    /// one check's temporary cache; LeftoverFolders removes those of killed processes.
    static constexpr std::string_view checkCacheFolderPrefix = "restic-check-cache-";

    /// ResticDriver stores its executable, cache folder and default options; options without
    /// a cache folder get the driver's. Nothing is checked or created on disk.
    ResticDriver(std::filesystem::path executable, std::filesystem::path cacheDirectory,
                 ResticGlobalOptions globalOptions = {});
    ResticDriver(const ResticDriver&) = delete;
    ResticDriver& operator=(const ResticDriver&) = delete;

    const std::filesystem::path& executable() const { return executable_; }
    const std::filesystem::path& cacheDirectory() const { return cacheDirectory_; }
    /// globalOptions are the options of every run that brings none of its own.
    ResticGlobalOptions globalOptions() const;
    void setGlobalOptions(ResticGlobalOptions options);
    /// onUnrecognizedOutput is told of output the driver does not understand and of a cache
    /// retry; empty after construction. A change affects the runs started after it.
    TextHandler onUnrecognizedOutput() const;
    void setOnUnrecognizedOutput(TextHandler handler);

    /// run is the run core: it runs one command through the process runner and returns how
    /// it went. It throws only what the runner throws (restic not executable or not
    /// startable, the password channel); restic's own failures are returned in the error.
    /// A stop request on stopToken cancels restic.
    Run run(const ResticCommand& command, RunParameters parameters, std::stop_token stopToken = {});

    /// version is restic's version as it reports it: the second word of "restic version".
    /// restic is asked once for the driver's life; a failure is remembered and thrown again.
    std::string version();
    /// assertPinnedVersion throws resticUnavailable(versionMismatch) unless restic reports
    /// exactly pinnedVersion: it tells the own copy from another restic, and nothing refuses
    /// to run a supported restic on its answer.
    void assertPinnedVersion();
    /// capabilities says what the installed restic has, from version(); when the version
    /// cannot be read, what the oldest supported restic has.
    ResticCapabilities capabilities();

    /// forwardProgress calls onProgress with the status of a status message; other messages
    /// are ignored.
    static void forwardProgress(const ResticMessage& message, const ProgressHandler& onProgress);

    // Repository operations. Each throws the run's StowlarkError unless noted; a stop request
    // on stopToken cancels restic and throws canceled.

    /// initializeRepository creates the repository and returns its identifier.
    std::string initializeRepository(const ResticRepositoryReference& repository,
                                     std::stop_token stopToken = {});
    /// repositoryConfig reads the repository's configuration within the time limit, taking no
    /// lock: any lock on the repository leaves it readable.
    ResticRepositoryConfig repositoryConfig(const ResticRepositoryReference& repository,
                                            double timeout, std::stop_token stopToken = {});
    /// backup saves the paths as a new snapshot; unreadable items make the result
    /// incomplete instead of failing it.
    BackupResult backup(const ResticRepositoryReference& repository,
                        const std::vector<std::string>& paths, const ExcludeRuleSet& excludes,
                        const std::vector<std::string>& tags,
                        const std::optional<std::string>& host, bool oneFileSystem, bool dryRun,
                        const ProgressHandler& onProgress = {}, std::stop_token stopToken = {});
    /// listSnapshots lists the snapshots matching the host, paths and tags, taking no lock.
    std::vector<ResticSnapshot> listSnapshots(const ResticRepositoryReference& repository,
                                              const std::optional<std::string>& host = {},
                                              const std::vector<std::string>& paths = {},
                                              const std::vector<std::string>& tags = {},
                                              std::stop_token stopToken = {});
    /// streamList hands a snapshot's tree to onNode one node at a time, keeping none; when
    /// onNode returns false restic is stopped and no further node arrives. A snapshot that
    /// does not exist is a failure, never an empty tree.
    void streamList(const ResticRepositoryReference& repository, const std::string& snapshot,
                    const std::optional<std::string>& directory, bool recursive,
                    const NodeHandler& onNode, std::stop_token stopToken = {});
    /// list is streamList's nodes gathered in restic's order.
    std::vector<ResticNode> list(const ResticRepositoryReference& repository,
                                 const std::string& snapshot,
                                 const std::optional<std::string>& directory, bool recursive,
                                 std::stop_token stopToken = {});
    /// stats measures the repository, or the given snapshots, in the given mode.
    RepositoryStats stats(const ResticRepositoryReference& repository,
                          const std::vector<std::string>& snapshots, ResticCommand::StatsMode mode,
                          std::stop_token stopToken = {});
    /// UnrestoredHandler is given, once a restore has ended, the items restic named as not
    /// restored whole (see unrestoredItem), in the order named.
    using UnrestoredHandler = std::function<void(const std::vector<UnrestoredItem>&)>;
    /// restore writes the snapshot, or only the included paths, into the target folder; the
    /// items restic could not restore whole go to onUnrestored before the error is thrown.
    RestoreResult restore(const ResticRepositoryReference& repository, const std::string& snapshot,
                          const std::filesystem::path& target,
                          const std::vector<std::string>& includes, bool verify,
                          const ProgressHandler& onProgress = {}, std::stop_token stopToken = {},
                          const UnrestoredHandler& onUnrestored = {});
    /// dump writes one file of the snapshot to a destination file that must not exist yet;
    /// the file system's error is thrown as it stands.
    void dump(const ResticRepositoryReference& repository, const std::string& snapshot,
              const std::string& path, const std::filesystem::path& destination,
              std::stop_token stopToken = {});
    /// check verifies the repository; damaged packs are a result, not a thrown error. A
    /// download limit applies to this run only, over the driver's other options.
    CheckResult check(const ResticRepositoryReference& repository,
                      const std::optional<std::string>& readDataSubset, bool readAllData,
                      const ProgressHandler& onProgress = {}, std::stop_token stopToken = {},
                      std::optional<std::int64_t> downloadLimitKiBps = std::nullopt);
    /// unlock removes stale locks, or every lock with removeAll.
    void unlock(const ResticRepositoryReference& repository, bool removeAll,
                std::stop_token stopToken = {});
    /// locks reads every lock file of the repository without taking a lock of its own.
    std::vector<ResticLock> locks(const ResticRepositoryReference& repository,
                                  std::stop_token stopToken = {});
    /// forget removes the snapshots the policy does not keep; a policy that would keep
    /// nothing is refused before restic starts.
    void forget(const ResticRepositoryReference& repository, const RetentionPolicy& policy,
                const std::optional<std::string>& host, bool prune, bool dryRun,
                std::stop_token stopToken = {});
    /// prune removes data no snapshot uses.
    void prune(const ResticRepositoryReference& repository, bool dryRun,
               const std::optional<std::string>& maxUnused, std::stop_token stopToken = {});

    /// leftRunning is the repository location of each restic that an ended run left running
    /// (ResticProcessOutcome::leftRunning), in order, until it is reaped; a location appears
    /// once for each such restic.
    std::vector<std::string> leftRunning() const;
    /// isLeftRunning is whether a restic that an ended run on the location left running has
    /// not been reaped yet.
    bool isLeftRunning(const std::string& location) const;

private:
    struct RunState;

    Run runCore(const ResticCommand& command, const RunParameters& parameters,
                std::stop_token stopToken, const ResticCapabilities& capabilities,
                const std::optional<std::filesystem::path>& cacheOverride);
    static void handleStandardOutput(RunState& state, std::string_view chunk);
    static void handleStandardError(RunState& state, std::string_view chunk);
    static void deliverMessage(RunState& state, const ResticMessage& message);
    static void judgeErrorLine(RunState& state, const ResticMessage& message);
    static void stopEarly(RunState& state, StowlarkError failure);
    bool shouldRetryAfterClearingCache(const Run& run, const RunParameters& parameters,
                                       bool stoppedEarly, const std::stop_token& stopToken) const;
    /// readVersion runs "restic version" and reads the version from its answer.
    std::string readVersion();
    /// privateCacheFolder makes a fresh folder beside the shared cache for one retry, so
    /// that the shared one, which other runs may be using, is left alone.
    std::optional<std::filesystem::path> privateCacheFolder() const;

    /// operationParameters are the parameters every repository operation starts from.
    static RunParameters operationParameters(const ResticRepositoryReference& repository);
    /// lockFreeOptions are the global options of a run that only reads: it neither takes a
    /// lock nor waits for one, so that no lock, left or live, stops it.
    ResticGlobalOptions lockFreeOptions() const;

    const std::filesystem::path executable_;
    const std::filesystem::path cacheDirectory_;
    // Guarded, although the driver only reads them when a run starts: another thread may
    // set them meanwhile.
    mutable Atomic<ResticGlobalOptions> globalOptions_;
    mutable Atomic<TextHandler> onUnrecognizedOutput_;
    // restic's answer to "restic version", success or failure, written once inside
    // call_once: a restic that cannot tell its version would otherwise be asked again, with
    // its own time limit, by every run.
    std::once_flag versionRead_;
    std::optional<std::string> version_;
    std::optional<StowlarkError> versionError_;
    ResticCapabilities capabilities_;
    // Shared with the waiters that take a location off when its restic is reaped, which may
    // be after the driver is gone.
    std::shared_ptr<Atomic<std::multiset<std::string>>> leftRunning_ =
        std::make_shared<Atomic<std::multiset<std::string>>>();
};

} // namespace stowlark
