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

    bool operator==(const LockInfo&) const = default;
};

} // namespace stowlark
