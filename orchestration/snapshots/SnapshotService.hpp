#pragma once

#include "core/exclusions/ExcludeRuleSet.hpp"
#include "orchestration/snapshots/ConsistencyMode.hpp"
#include "orchestration/snapshots/SnapshotBackend.hpp"
#include "orchestration/snapshots/SnapshotError.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// SnapshotService gives backups a consistent, read-only view of their sources through a
/// local snapshot, shared by backups that overlap, and answers the live file system with
/// the reason why where no snapshot can be had. It remembers the snapshots it made in a
/// ledger file so that the next begin removes what a crash left behind. Its functions may
/// be called from any thread; creation and removal run one at a time.
class SnapshotService {
public:
    using MountedSnapshot = stowlark::MountedSnapshot;
    using ConsistencyMode = stowlark::ConsistencyMode;
    using SnapshotError = stowlark::SnapshotError;
    /// LogWarning receives a warning for the application's log.
    using LogWarning = std::function<void(const std::string& message)>;
    /// Pause waits the given seconds.
    using Pause = std::function<void(double seconds)>;
    /// RefusedSources are folder lists that are read from the live disk whatever the backend,
    /// each with the reason why, as a sentence fragment.
    using RefusedSources = std::map<std::vector<std::string>, std::string>;
    /// Waiting is told, with the service's lock held, that a begin found a creation or a
    /// removal under way and waits for it; it must not call the service.
    using Waiting = std::function<void()>;

    /// SnapshotService stores its snapshot folder (whose entries named by a date stamp are
    /// the backend's snapshot views), its ledger file, the backend and how many times begin
    /// tries to make a snapshot; pause waits between those tries, and waiting hears of every
    /// begin that waits for another call's work. Nothing on disk is touched. Throws
    /// std::invalid_argument for fewer than one attempt.
    SnapshotService(std::filesystem::path mountPoint, std::filesystem::path ledgerURL,
                    std::shared_ptr<SnapshotBackend> backend, int maximumCreationAttempts,
                    LogWarning logWarning = {}, Pause pause = sleepFor, Waiting waiting = {});
    SnapshotService(const SnapshotService&) = delete;
    SnapshotService& operator=(const SnapshotService&) = delete;

    /// useBackend makes the backend the one for the next snapshot: at once when no snapshot
    /// is in use or being made or removed, else once that is over; the refused folder lists
    /// read the live disk from now on. The folders being backed up decide the backend, and
    /// they change while the service lives.
    void useBackend(std::shared_ptr<SnapshotBackend> backend, RefusedSources refused = {});

    /// snapshotMountPoint is the snapshot folder.
    const std::filesystem::path& snapshotMountPoint() const { return mountPoint_; }

    /// protectiveExcludes are the snapshot folder and everything below it, as patterns.
    std::vector<std::string> protectiveExcludes() const;

    /// excludes adapts a source set's rules to a run in the given mode: with a snapshot,
    /// absolute patterns follow the paths into it and the snapshot folder's place inside it
    /// is left out; on the live file system the snapshot folder is left out.
    ExcludeRuleSet excludes(const ExcludeRuleSet& rules, const ConsistencyMode& mode) const;

    /// begin makes a snapshot ready for a backup of the sources, or joins the one in use or
    /// being made, and answers it; where none can be had it answers the live file system with
    /// the reason: the sources' refusal, the backend's, or the last failure. Never throws.
    /// Every answer is to be ended exactly once.
    ConsistencyMode begin(const std::vector<std::string>& sources = {});

    /// end gives back what begin answered; the last user of a snapshot this service made
    /// removes it. Never throws.
    void end(const ConsistencyMode& mode);

    /// activeUserCount is how many begin answers of the snapshot in use are not yet ended.
    int activeUserCount() const;

    /// translate answers where a live path lies inside the snapshot, or nothing when the
    /// snapshot cannot hold it. Resolves the path through the file system when it can.
    std::optional<std::string> translate(const std::string& path,
                                         const MountedSnapshot& snapshot) const;

    /// liveEquivalent turns a path inside one of the snapshot views back into the live
    /// path; any other path is answered unchanged.
    std::string liveEquivalent(const std::string& path) const;

    /// sleepFor is the pause of a running service: the thread sleeps.
    static void sleepFor(double seconds);

private:
    struct Active {
        MountedSnapshot snapshot;
        int users = 0;
        bool createdHere = false;
    };
    struct Creation {
        MountedSnapshot snapshot;
        bool createdHere = false;
    };
    class Turn;

    std::optional<Creation> createWithAttempts(std::string& reason);
    Creation createSnapshot();
    void reconcileOrphans();
    /// removeSnapshot removes a snapshot and its ledger entry, or logs why it cannot and
    /// keeps the entry for the next clean-up.
    void removeSnapshot(const std::string& date);
    void logRefusedRemoval(const std::string& date, const std::string& why) const;

    std::vector<std::string> ledgerContents() const;
    void writeLedger(const std::vector<std::string>& dates) const;
    void recordInLedger(const std::string& date) const;
    void removeFromLedger(const std::string& date) const;

    const std::filesystem::path mountPoint_;
    const std::filesystem::path ledgerURL_;
    /// backend is the backend in use; its pointer changes only under lock_, while idle.
    std::shared_ptr<SnapshotBackend> backend() const { return backend_.load(); }
    /// adoptWaitingBackend puts a waiting backend in use when idle; the lock is held.
    void adoptWaitingBackend();

    std::atomic<std::shared_ptr<SnapshotBackend>> backend_;
    std::shared_ptr<SnapshotBackend> waitingBackend_;
    RefusedSources refused_;
    const int maximumCreationAttempts_;
    const LogWarning logWarning_;
    const Pause pause_;
    const Waiting waiting_;

    mutable std::mutex lock_;
    std::condition_variable idle_;
    /// busy is true while a creation or a removal runs; others wait for it.
    bool busy_ = false;
    std::optional<Active> active_;
    std::uint64_t creationsFinished_ = 0;
    std::optional<std::string> lastCreationFailure_;
};

} // namespace stowlark
