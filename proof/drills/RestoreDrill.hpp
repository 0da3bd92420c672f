#pragma once

#include "core/history/HistoryRecords.hpp"
#include "core/model/RawValue.hpp"
#include "core/model/Repository.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/secrets/ResticRepositoryReference.hpp"
#include "core/system/Date.hpp"
#include "engine/output/ResticNode.hpp"
#include "engine/output/ResticSnapshot.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

class BackupQueue;
class ClockProviding;
class HistoryStore;
class LeftoverLockRemoval;
class RepositoryResolver;
class ResticDriver;

/// RestoreDrill proves that files really come back from a destination: it restores a random
/// sample of small files of this computer's latest snapshot into a scratch folder and
/// compares each with the live file by SHA-256, recording the drill. It keeps no state
/// between runs, so drills of several destinations may run at once; the run queue keeps a
/// drill apart from every other run of its destination.
class RestoreDrill {
public:
    /// cacheFolderPrefix and scratchFolderPrefix begin the names of a drill's own cache, in
    /// the driver's cache folder, and of its scratch folder, in the temporary folder;
    /// LeftoverFolders removes those of killed processes.
    static constexpr std::string_view cacheFolderPrefix = "restic-drill-cache-";
    static constexpr std::string_view scratchFolderPrefix = "Stowlark Drill ";

    /// noSnapshotsDetail is a drill's detail when the destination holds no snapshot at all;
    /// noOwnSnapshotDetail when it holds some, but none made by Stowlark on this computer.
    static constexpr std::string_view noSnapshotsDetail = "There are no snapshots to test yet.";
    static constexpr std::string_view noOwnSnapshotDetail =
        "This destination holds backups, but none that Stowlark made of this computer, so "
        "there is nothing to test.";

    /// noEligibleFileDetail is a drill's detail when the latest snapshot holds no file the
    /// drill may sample: none of at most its maximum file size that is not empty.
    static constexpr std::string_view noEligibleFileDetail =
        "The latest snapshot contains no files small enough to test.";
    /// largestTestedFileSize is the largest file, in bytes, that a drill of this application
    /// samples: a larger one would make each test long and heavy.
    static constexpr std::int64_t largestTestedFileSize = 64 * 1024 * 1024;

    /// Configuration is how much one drill tests.
    struct Configuration {
        /// fileCount is the most files the sample holds.
        std::int64_t fileCount = 0;
        /// maximumFileSize is the largest file that may be sampled, in bytes (inclusive).
        std::int64_t maximumFileSize = 0;
        /// timeout is carried for the caller; the restic runs bring their own limits.
        double timeout = 0;

        bool operator==(const Configuration&) const = default;
    };

    /// Verdict is how one sampled file compared.
    enum class Verdict {
        /// matched: the restored copy and the live file have the same digest.
        matched,
        /// mismatched: the digests differ and the live file is not newer than the snapshot
        /// says, or a date is missing.
        mismatched,
        /// originalGone: the live file does not exist or cannot be read, so it could not be
        /// compared.
        originalGone,
        /// originalChanged: the digests differ and the live file was modified after the
        /// time the snapshot records.
        originalChanged,
        /// notRestored: the restored copy does not exist or cannot be read.
        notRestored,
    };

    /// FileOutcome is one sampled file's verdict.
    struct FileOutcome {
        std::string storedPath;
        Verdict verdict = Verdict::matched;
        /// bytes is the file's size in the snapshot, 0 when restic gave none.
        std::int64_t bytes = 0;

        bool operator==(const FileOutcome&) const = default;
    };

    /// Result is the recorded drill and its outcomes in sample order, none when the drill
    /// stopped before comparing, and the error that kept it from reading the repository (see
    /// couldNotRead), when one did: its record is then kept as a run of its kind.
    struct Result {
        DrillRecord record;
        std::vector<FileOutcome> outcomes;
        std::optional<StowlarkError> notRunBecause{};

        bool operator==(const Result&) const = default;
    };

    /// LiveEquivalent turns a path stored in a snapshot into the live file's path.
    using LiveEquivalent = std::function<std::string(const std::string&)>;

    /// RestoreDrill drills the snapshots made on the host of that name, and makes its scratch
    /// folders in temporaryDirectory.
    RestoreDrill(std::shared_ptr<ResticDriver> driver,
                 std::shared_ptr<const RepositoryResolver> resolver,
                 std::shared_ptr<HistoryStore> history, std::shared_ptr<BackupQueue> queue,
                 std::shared_ptr<const ClockProviding> clock, std::string hostname,
                 std::filesystem::path temporaryDirectory,
                 std::shared_ptr<const LeftoverLockRemoval> lockRemoval = nullptr);

    /// run drills the destination and records the drill; every failure, a stop request
    /// included, ends in a failed result, and every failure but a stop in an error log line
    /// that names the destination. A drill that could not read the repository (see
    /// couldNotRead) is kept as a run of its kind, not as a drill record. A lock that a stopped run
    /// of this computer left behind is removed, given a lock remover. Never throws.
    Result run(const Repository& repository, const Configuration& configuration,
               const LiveEquivalent& liveEquivalent, std::stop_token stopToken = {});

    /// compareFile judges one sampled file: its restored copy lies at the scratch folder's
    /// path followed directly by the stored path.
    static FileOutcome compareFile(const ResticNode& node,
                                   const std::filesystem::path& scratchFolder,
                                   const LiveEquivalent& liveEquivalent);

    /// Sampler keeps a uniform random sample of at most fileCount of the regular files of
    /// 1 byte to maximumFileSize bytes offered to it, in one pass and without keeping
    /// the others; offering may come from another thread than reading.
    class Sampler {
    public:
        explicit Sampler(const Configuration& configuration);
        /// offer considers one node of the listing; it always returns true, so the listing
        /// runs to its end.
        bool offer(const ResticNode& node);
        std::vector<ResticNode> sample() const;

    private:
        const std::int64_t fileCount_;
        const std::int64_t maximumFileSize_;
        mutable std::mutex mutex_;
        std::int64_t seen_ = 0;
        std::vector<ResticNode> sample_;
    };

private:
    Result performDrill(ResticDriver& restic, const Repository& repository,
                        const ResticRepositoryReference& reference,
                        const Configuration& configuration, const LiveEquivalent& liveEquivalent,
                        Date startedAt, std::stop_token stopToken);
    static std::vector<ResticNode> sampleFiles(ResticDriver& restic,
                                               const ResticRepositoryReference& reference,
                                               const ResticSnapshot& snapshot,
                                               const Configuration& configuration,
                                               std::stop_token stopToken);
    /// finishDrill records the compared files; damage is the sentence of the damage restic met
    /// while restoring them, which fails the drill.
    Result finishDrill(const Repository& repository, const ResticSnapshot& snapshot,
                       std::vector<FileOutcome> outcomes, Date startedAt,
                       const std::optional<std::string>& damage);
    /// recordFailure records a drill that an error ended, with an error log line unless it was
    /// stopped: as a run of its kind when restic could not read the repository.
    Result recordFailure(const Repository& repository, Date startedAt,
                         const std::exception_ptr& failure);
    /// recordStop records a drill that ended before comparing, with the detail given.
    Result recordStop(const Repository& repository, std::optional<std::string> snapshotID,
                      Date startedAt, const std::string& detail, bool repositoryDamaged = false);

    const std::shared_ptr<ResticDriver> driver_;
    const std::shared_ptr<const RepositoryResolver> resolver_;
    const std::shared_ptr<HistoryStore> history_;
    const std::shared_ptr<BackupQueue> queue_;
    const std::shared_ptr<const ClockProviding> clock_;
    const std::string hostname_;
    const std::filesystem::path temporaryDirectory_;
    const std::shared_ptr<const LeftoverLockRemoval> lockRemoval_;
};

/// rawValue is the verdict's case name.
std::string_view rawValue(RestoreDrill::Verdict verdict);
template <> std::optional<RestoreDrill::Verdict> fromRawValue(std::string_view text);
template <> std::span<const RestoreDrill::Verdict> allCases();

/// uniformBelow draws an integer uniformly from 0 … bound − 1 from the system's secure random
/// source, by multiplying and rejecting; bound must be at least 1.
std::uint64_t uniformBelow(std::uint64_t bound);

} // namespace stowlark
