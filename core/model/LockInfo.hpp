#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace stowlark {

/// LockInfo describes who holds a restic lock on a repository, as far as restic told us.
struct LockInfo {
    std::string repository;
    std::optional<std::string> hostname;
    std::optional<std::int64_t> processID;
    std::optional<std::string> user;
    /// age is how long ago the lock was last renewed, in seconds, by restic's clock; negative
    /// when the lock is dated ahead of it.
    std::optional<double> age;
    std::optional<std::string> lockID;
    /// processEnded: the lock names this computer and a process of it that no longer runs,
    /// so the run that took it ended without removing it.
    bool processEnded = false;

    /// staleAfter is how long (30 minutes) a lock may go unrenewed before restic counts it
    /// stale, whoever holds it. A running restic renews its lock every 5 minutes. This is the
    /// one rule every judgement of a lock follows.
    static constexpr double staleAfter = 1800;

    /// heldByEndedProcess is whether a lock names this computer and a process of it that no
    /// longer runs, asked as restic's unlock asks it: restic compares the lock's host name,
    /// unchanged, with its own as the system gives it, and asks after the process only on a
    /// match. A lock of "Box.local" is another computer's on "Box", however alike the names.
    static bool heldByEndedProcess(const std::optional<std::string>& hostname,
                                   std::optional<std::int64_t> processID,
                                   std::string_view localHostname,
                                   const std::function<bool(std::int64_t)>& isProcessAlive) {
        return hostname && *hostname == localHostname && processID && !isProcessAlive(*processID);
    }

    /// isStale is whether restic counts the lock stale, so that its unlock removes it: left by
    /// a process of this computer that ended, or unrenewed for longer than staleAfter.
    static bool isStale(bool processEnded, std::optional<double> age) {
        return processEnded || (age && *age > staleAfter);
    }
    bool isStale() const { return isStale(processEnded, age); }

    /// aheadAfter is how far (a minute) a lock may be dated ahead of this computer's clock
    /// before it is told as ahead: computers' clocks commonly differ by seconds.
    static constexpr double aheadAfter = 60;

    /// isAhead is whether the lock is dated more than aheadAfter ahead of this computer's
    /// clock, so that its age says nothing of whether it is still held: restic counts it
    /// stale by age only 30 minutes after its time has come here.
    bool isAhead() const { return age && -*age > aheadAfter; }

    bool operator==(const LockInfo&) const = default;
};

} // namespace stowlark
