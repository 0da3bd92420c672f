#include "core/system/Calendar.hpp"

#include "tests/support/ProcessTestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using namespace std::chrono;

Date utc(int y, unsigned mo, unsigned d, int h, int mi) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi};
}

// The daylight-saving changes of 2024: Berlin moves from 02:00 to 03:00 on 31 March and from
// 03:00 back to 02:00 on 27 October; New York from 02:00 to 03:00 on 10 March and from 02:00
// back to 01:00 on 3 November.
const Calendar berlin("Europe/Berlin");
const Calendar newYork("America/New_York");

TEST(CalendarTest, TimeOfDayFollowsTheZoneAcrossItsChanges) {
    struct Case {
        const char* label;
        const Calendar& calendar;
        Date moment;
        Calendar::TimeOfDay expected;
    } cases[] = {
        {"Berlin just before spring forward", berlin, utc(2024, 3, 31, 0, 59), {1, 59}},
        {"Berlin at spring forward", berlin, utc(2024, 3, 31, 1, 0), {3, 0}},
        {"New York's first 01:30", newYork, utc(2024, 11, 3, 5, 30), {1, 30}},
        {"New York's second 01:30", newYork, utc(2024, 11, 3, 6, 30), {1, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.calendar.timeOfDay(c.moment), c.expected);
    }
}

TEST(CalendarTest, DateBySettingFormsTheTimeOnTheLocalDate) {
    struct Case {
        const char* label;
        const Calendar& calendar;
        Date day;
        std::int64_t hour, minute;
        std::optional<Date> expected;
    } cases[] = {
        {"Berlin in winter", berlin, utc(2024, 3, 30, 12, 0), 9, 0, utc(2024, 3, 30, 8, 0)},
        {"Berlin on the 23-hour day", berlin, utc(2024, 3, 31, 12, 0), 9, 0,
         utc(2024, 3, 31, 7, 0)},
        {"Berlin's skipped 02:30 becomes 03:00", berlin, utc(2024, 3, 31, 12, 0), 2, 30,
         utc(2024, 3, 31, 1, 0)},
        {"Berlin's repeated 02:30 is the first", berlin, utc(2024, 10, 27, 12, 0), 2, 30,
         utc(2024, 10, 27, 0, 30)},
        {"New York's skipped 02:30 becomes 03:00", newYork, utc(2024, 3, 10, 12, 0), 2, 30,
         utc(2024, 3, 10, 7, 0)},
        {"New York's repeated 01:30 is the first", newYork, utc(2024, 11, 3, 12, 0), 1, 30,
         utc(2024, 11, 3, 5, 30)},
        {"the local date, not the UTC one", newYork, utc(2024, 3, 10, 3, 0), 9, 0,
         utc(2024, 3, 9, 14, 0)},
        {"hour 24", berlin, utc(2024, 3, 30, 12, 0), 24, 0, std::nullopt},
        {"minute 60", berlin, utc(2024, 3, 30, 12, 0), 0, 60, std::nullopt},
        {"negative hour", berlin, utc(2024, 3, 30, 12, 0), -1, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.calendar.dateBySetting(c.hour, c.minute, c.day), c.expected);
    }
}

TEST(CalendarTest, NextDateCountsWallClockDaysNotHours) {
    const Calendar utcCalendar("UTC");
    struct Case {
        const char* label;
        const Calendar& calendar;
        Date after;
        std::int64_t hour, minute;
        std::optional<Date> expected;
    } cases[] = {
        {"into Berlin's 23-hour day", berlin, utc(2024, 3, 30, 8, 5), 9, 0, utc(2024, 3, 31, 7, 0)},
        {"into Berlin's 25-hour day", berlin, utc(2024, 10, 26, 7, 5), 9, 0,
         utc(2024, 10, 27, 8, 0)},
        {"later today", berlin, utc(2024, 3, 30, 6, 0), 9, 0, utc(2024, 3, 30, 8, 0)},
        {"exactly at the time: the next day", berlin, utc(2024, 3, 30, 8, 0), 9, 0,
         utc(2024, 3, 31, 7, 0)},
        {"New York's skipped 02:30", newYork, utc(2024, 3, 10, 6, 59), 2, 30,
         utc(2024, 3, 10, 7, 0)},
        {"past the first of a repeated time: the next day", newYork, utc(2024, 11, 3, 5, 45), 1, 30,
         utc(2024, 11, 4, 6, 30)},
        {"over the year's end", utcCalendar, utc(2024, 12, 31, 23, 30), 0, 15,
         utc(2025, 1, 1, 0, 15)},
        {"no such time", berlin, utc(2024, 3, 30, 8, 5), 25, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.calendar.nextDate(c.hour, c.minute, c.after), c.expected);
    }
}

TEST(CalendarTest, CurrentFollowsTheTimeZoneSetNow) {
    for (const char* zone : {"America/New_York", "Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        const test::ScopedEnvironmentVariable timeZone("TZ", zone);
        EXPECT_EQ(Calendar::current().timeZoneID(), zone);
    }
}

} // namespace
} // namespace stowlark
