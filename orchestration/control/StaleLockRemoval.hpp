#pragma once

#include "core/system/Date.hpp"
#include "orchestration/control/StaleLockDetector.hpp"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace stowlark {

class ClockProviding;
class HistoryStore;
class RepositoryResolver;
class ResticDriver;
struct Repository;

/// StaleLockRemoval is the user's way out of a lock that a run left behind, on this computer
/// or another: it reads a repository's locks and judges them as restic does, and removes the
/// stale ones through restic's own unlock, which removes nothing else. Its calls run restic
/// and belong on a worker thread; it holds no state of its own.
class StaleLockRemoval {
public:
    /// resticStaleAfter is how long (30 minutes) a lock may go without renewal before restic
    /// counts it stale, whoever holds it. A running restic renews its lock every 5 minutes.
    static constexpr double resticStaleAfter = LockInfo::staleAfter;

    /// Lock is one lock as people are told of it: who holds it and when its holder last
    /// renewed it.
    struct Lock {
        std::optional<std::string> hostname;
        std::optional<std::int64_t> processID;
        Date renewedAt;
        /// stale: restic's unlock removes it.
        bool stale = false;
        bool operator==(const Lock&) const = default;
    };

    /// Outcome is what a removal did: the stale locks it removed and the locks still there.
    struct Outcome {
        std::vector<Lock> removed;
        std::vector<Lock> remaining;
        bool operator==(const Outcome&) const = default;
    };

    /// StaleLockRemoval reads locks with the driver, judges them with this computer's host
    /// name (as restic reads it) and a liveness probe, and logs each removal.
    StaleLockRemoval(std::shared_ptr<ResticDriver> driver,
                     std::shared_ptr<const RepositoryResolver> resolver,
                     std::shared_ptr<HistoryStore> history,
                     std::shared_ptr<const ClockProviding> clock, std::string localHostname,
                     StaleLockDetector::ProcessProbe isProcessAlive);

    /// locks are the repository's locks, the longest unrenewed first. Throws what resolving
    /// the destination or running restic throws.
    std::vector<Lock> locks(const Repository& repository, std::stop_token stopToken = {}) const;

    /// removeStale runs restic's unlock without removing every lock, then reads the locks
    /// again to tell what went. Throws as locks does.
    Outcome removeStale(const Repository& repository, std::stop_token stopToken = {}) const;

    /// isStale judges a lock as restic does: unrenewed for longer than resticStaleAfter, or
    /// held by a process of this computer that no longer runs.
    bool isStale(const std::optional<std::string>& hostname, std::optional<std::int64_t> processID,
                 double age) const;

private:
    std::shared_ptr<ResticDriver> driver_;
    std::shared_ptr<const RepositoryResolver> resolver_;
    std::shared_ptr<HistoryStore> history_;
    std::shared_ptr<const ClockProviding> clock_;
    std::string localHostname_;
    StaleLockDetector::ProcessProbe isProcessAlive_;
};

} // namespace stowlark
