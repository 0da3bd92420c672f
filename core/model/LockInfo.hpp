#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stowlark {

/// LockInfo describes who holds a restic lock on a repository, as far as restic told us.
struct LockInfo {
    std::string repository;
    std::optional<std::string> hostname;
    std::optional<std::int64_t> processID;
    std::optional<std::string> user;
    /// age is how long the lock has been held, in seconds.
    std::optional<double> age;
    std::optional<std::string> lockID;
    /// processEnded: the lock names this computer and a process of it that no longer runs,
    /// so the run that took it ended without removing it.
    bool processEnded = false;

    /// staleAfter is how long (30 minutes) a lock may go unrenewed before restic counts it
    /// stale, whoever holds it. A running restic renews its lock every 5 minutes.
    static constexpr double staleAfter = 1800;

    /// isStale is whether restic counts the lock stale, so that its unlock removes it: left by
    /// a process of this computer that ended, or unrenewed for longer than staleAfter.
    bool isStale() const { return processEnded || (age && *age > staleAfter); }

    bool operator==(const LockInfo&) const = default;
};

} // namespace stowlark
