#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stowlark {

/// ProcessIdentity tells one process apart from every other that ran or runs: the computer it
/// runs on, the boot it runs in, its identifier and when it started within that boot, so that
/// an identifier the system has given again to a later process, or a boot since, is not taken
/// for the same process.
struct ProcessIdentity {
    std::string hostname;
    /// bootID is the kernel's identifier of the boot (/proc/sys/kernel/random/boot_id); empty
    /// where it could not be read.
    std::string bootID;
    std::int64_t processID = 0;
    /// startTime is when the process started, in clock ticks since the boot (the 22nd field of
    /// /proc/<pid>/stat); 0 where it could not be read.
    std::int64_t startTime = 0;

    /// Liveness is what this computer can tell of the process: it runs, it has ended, or it
    /// belongs to another computer (sharing the home folder), whose processes are not seen here.
    enum class Liveness { running, ended, elsewhere };

    /// current is this process, read at each call: a child forked since is another process.
    static ProcessIdentity current();

    /// liveness judges the process from this computer, now: ended after a boot since, when no
    /// process has its identifier, when the one that has it started at another time, and when
    /// it is a zombie waiting to be reaped. A fact that cannot be read counts for the process:
    /// with no boot identifier to compare, the boot is taken for this one; where /proc hides
    /// the process's record, a process with the identifier that signals reach is taken for it.
    Liveness liveness() const;

    bool operator==(const ProcessIdentity&) const = default;
};

/// processStartTime is when the process with the identifier started, in clock ticks since the
/// boot; nothing when no such process exists or its record cannot be read.
std::optional<std::int64_t> processStartTime(std::int64_t processID);

} // namespace stowlark
