#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/system/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace stowlark {

/// ResticLock is one lock file of a repository as "cat lock" prints it; id is the file's name,
/// which the output itself does not hold. restic renews a running process's lock every five
/// minutes, so `time` is when its holder last showed it was alive.
struct ResticLock {
    std::string id;
    Date time;                             // "time", RFC 3339, required
    bool exclusive = false;                // "exclusive"
    std::optional<std::string> hostname;   // "hostname"
    std::optional<std::string> username;   // "username"
    std::optional<std::int64_t> processID; // "pid"

    bool operator==(const ResticLock&) const = default;
};

void from_json(const Json& json, ResticLock& lock);

} // namespace stowlark
