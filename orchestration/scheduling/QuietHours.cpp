/*
 * Decides whether a wall-clock moment lies in a daily quiet window, formats the window, and moves
 * it to and from JSON; contains reduces the clock time and both window edges to minutes of the day
 * before comparing them.
 */
#include "orchestration/scheduling/QuietHours.hpp"

#include "core/system/Calendar.hpp"

#include <fmt/format.h>

namespace stowlark {

namespace {

// minuteOfDay is hour × 60 + minute; none when that does not fit, so that absurd stored
// values make an empty window rather than an overflow.
std::optional<std::int64_t> minuteOfDay(std::int64_t hour, std::int64_t minute) {
    std::int64_t result = 0;
    // Each builtin reports true on overflow, so result is returned only when both steps fit; hour
    // 25 with minute 70 still fits and gives 1570.
    if (__builtin_mul_overflow(hour, 60, &result) ||
        __builtin_add_overflow(result, minute, &result)) {
        return std::nullopt;
    }
    return result;
}

} // namespace

bool QuietHours::contains(Date date, const Calendar& calendar) const {
    if (!isEnabled) {
        return false;
    }
    const auto time = calendar.timeOfDay(date);
    if (!time) {
        return false;
    }
    const auto now = minuteOfDay(time->hour, time->minute);
    const auto start = minuteOfDay(startHour, startMinute);
    const auto end = minuteOfDay(endHour, endMinute);
    if (!now || !start || !end || *start == *end) {
        return false;
    }
    if (*start < *end) {
        return *start <= *now && *now < *end;
    }
    // A start after the end wraps past midnight: 22:00 to 07:00 is 1320 to 420, so 23:30 (1410)
    // and 06:59 (419) are in, and 07:00 (420) is out.
    return *now >= *start || *now < *end;
}

std::string QuietHours::displayName() const {
    return fmt::format("{:02d}:{:02d} – {:02d}:{:02d}", startHour, startMinute, endHour, endMinute);
}

void to_json(Json& out, const QuietHours& hours) {
    out = Json::object();
    out["startHour"] = hours.startHour;
    out["startMinute"] = hours.startMinute;
    out["endHour"] = hours.endHour;
    out["endMinute"] = hours.endMinute;
    out["isEnabled"] = hours.isEnabled;
}

void from_json(const Json& in, QuietHours& hours) {
    hours = QuietHours{json::integer(in, "startHour"), json::integer(in, "startMinute"),
                       json::integer(in, "endHour"), json::integer(in, "endMinute"),
                       json::boolean(in, "isEnabled")};
}

} // namespace stowlark
