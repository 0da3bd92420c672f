/*
 * Decodes a lock record into a ResticLock; a time that does not parse fails with dataCorrupted,
 * naming the text.
 */
#include "engine/output/ResticLock.hpp"

namespace stowlark {

void from_json(const Json& json, ResticLock& lock) {
    const auto time = json::string(json, "time");
    const auto parsed = parseInternetDateTime(time, true);
    if (!parsed) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, "lock time " + time);
    }
    lock.time = *parsed;
    // A missing "exclusive" key reads as false instead of failing.
    lock.exclusive = json.contains("exclusive") && json::boolean(json, "exclusive");
    lock.hostname = json::optionalString(json, "hostname");
    lock.username = json::optionalString(json, "username");
    lock.processID = json::optionalInteger(json, "pid");
}

} // namespace stowlark
