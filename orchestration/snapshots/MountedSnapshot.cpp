/*
 * Encodes a MountedSnapshot as a JSON object and decodes it back. The creation time is written to
 * the nanosecond by adding a nine-digit fraction to the seconds-only internet date-time, so a
 * decoded record compares equal to the one encoded.
 */
#include "orchestration/snapshots/MountedSnapshot.hpp"

#include "core/model/JsonCoding.hpp"

#include <fmt/format.h>

namespace stowlark {

namespace {

/// preciseDateTime is the internet date-time with the nanoseconds a Date holds.
std::string preciseDateTime(Date date) {
    // Flooring rather than truncating keeps the remainder non-negative for times before the epoch,
    // so the fraction always has nine digits.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(date);
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(date - seconds).count();
    auto text = formatInternetDateTime(seconds);
    // The fraction goes before the final character, so 09:30:15Z with 500 ns left over becomes
    // 09:30:15.000000500Z.
    text.insert(text.size() - 1, fmt::format(".{:09}", nanoseconds));
    return text;
}

} // namespace

void to_json(Json& out, const MountedSnapshot& snapshot) {
    out = Json::object();
    out["date"] = snapshot.date;
    out["name"] = snapshot.name;
    out["mountPoint"] = snapshot.mountPoint.string();
    out["createdAt"] = preciseDateTime(snapshot.createdAt);
}

void from_json(const Json& in, MountedSnapshot& snapshot) {
    snapshot.date = json::string(in, "date");
    snapshot.name = json::string(in, "name");
    snapshot.mountPoint = json::string(in, "mountPoint");
    const auto createdAt = parseInternetDateTime(json::string(in, "createdAt"), true);
    // A missing or malformed createdAt becomes a dataCorrupted decoding error, not a default time.
    if (!createdAt) {
        throw DecodingError(DecodingError::Kind::dataCorrupted,
                            "Expected date string to be ISO8601-formatted.");
    }
    snapshot.createdAt = *createdAt;
}

} // namespace stowlark
