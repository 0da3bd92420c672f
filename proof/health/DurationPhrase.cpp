/*
 * Turns an age in seconds into a short phrase: it truncates the age to whole minutes and picks the
 * largest unit that fits.
 */
#include "proof/health/DurationPhrase.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>

namespace stowlark {

namespace {

std::string counted(std::int64_t count, const char* unit) {
    return fmt::format("{} {}{}", count, unit, count == 1 ? "" : "s");
}

} // namespace

std::string durationPhrase(double seconds) {
    // NaN is answered first because it cannot be converted; negative ages reach the same phrase
    // through minutes < 2.
    if (std::isnan(seconds)) {
        return "a moment";
    }
    // Ages beyond a quintillion minutes do not occur; clamping keeps the conversion defined.
    const auto minutes =
        static_cast<std::int64_t>(std::clamp(std::trunc(seconds / 60), -1e18, 1e18));
    if (minutes < 2) {
        return "a moment";
    }
    if (minutes < 60) {
        return counted(minutes, "minute");
    }
    if (minutes < 1440) {
        return counted(minutes / 60, "hour");
    }
    // 20160 minutes is 14 days. For example, 100000 seconds is 1666 minutes, which gives "1 day",
    // and 45 days is 64800 minutes, which gives "6 weeks".
    if (minutes < 20160) {
        return counted(minutes / 1440, "day");
    }
    if (minutes < 86400) {
        return counted(minutes / 10080, "week");
    }
    return counted(minutes / 43200, "month");
}

} // namespace stowlark
