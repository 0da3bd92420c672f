/*
 * Tests QuietHours: whether a moment falls in the window on a given calendar's wall clock, how the
 * window is named, and its JSON form. The window includes its start minute and excludes its end
 * minute. It wraps past midnight when the start is later than the end, is empty when the two are
 * equal, and contains nothing when disabled.
 */
#include "orchestration/scheduling/QuietHours.hpp"

#include "core/system/Calendar.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace stowlark {
namespace {

using namespace std::chrono;

// Builds a UTC instant at the given hour and minute on one fixed day, so the cases differ only by
// time of day.
Date utcAt(int h, int mi) {
    return sys_days{year{2024} / 6 / 12} + hours{h} + minutes{mi};
}

TEST(QuietHoursTest, ContainsFromTheStartUpToTheEndAcrossMidnight) {
    const Calendar utc("UTC");
    const QuietHours night{22, 0, 7, 0, true};
    const QuietHours small{1, 0, 5, 0, true};
    const QuietHours empty{10, 0, 10, 0, true};
    const QuietHours off{0, 0, 23, 59, false};
    // An hour far outside 0–23 must leave contains false rather than wrapping into a valid window.
    const auto huge = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* label;
        QuietHours hours;
        Date at;
        bool expected;
    } cases[] = {
        {"late evening", night, utcAt(23, 15), true},
        {"the start", night, utcAt(22, 0), true},
        {"a minute before the end", night, utcAt(6, 59), true},
        {"the end", night, utcAt(7, 0), false},
        {"a minute before the start", night, utcAt(21, 59), false},
        {"inside a window within the day", small, utcAt(4, 59), true},
        {"the end of a window within the day", small, utcAt(5, 0), false},
        {"before a window within the day", small, utcAt(0, 59), false},
        {"start equal to end is empty", empty, utcAt(10, 0), false},
        {"disabled", off, utcAt(12, 0), false},
        {"hours beyond counting", {huge, 0, 7, 0, true}, utcAt(23, 15), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.hours.contains(c.at, utc), c.expected);
    }
}

// The same instant falls inside or outside the night window depending on the calendar's time zone,
// so contains compares local wall-clock time.
TEST(QuietHoursTest, ContainsReadsTheWallClockOfTheCalendar) {
    // 21:15 UTC in June is 23:15 in Berlin and 17:15 in New York.
    const QuietHours night{22, 0, 7, 0, true};
    EXPECT_TRUE(night.contains(utcAt(21, 15), Calendar("Europe/Berlin")));
    EXPECT_FALSE(night.contains(utcAt(21, 15), Calendar("America/New_York")));
}

TEST(QuietHoursTest, DisplayNameAndJson) {
    const QuietHours hours{22, 0, 7, 5, true};
    EXPECT_EQ(hours.displayName(), "22:00 – 07:05");
    // Encoding writes exactly five keys, with hours and minutes as plain integers rather than the
    // padded text of the display name, and decoding that form gives back an equal value.
    EXPECT_EQ(
        Json(hours),
        Json::parse(
            R"({"startHour":22,"startMinute":0,"endHour":7,"endMinute":5,"isEnabled":true})"));
    EXPECT_EQ(Json(hours).get<QuietHours>(), hours);
    // A document without isEnabled is refused with DecodingError, so the flag has no default when
    // decoding.
    EXPECT_THROW(Json::parse(R"({"startHour":22,"startMinute":0,"endHour":7,"endMinute":5})")
                     .get<QuietHours>(),
                 DecodingError);
}

} // namespace
} // namespace stowlark
