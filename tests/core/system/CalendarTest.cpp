/*
 * Checks Calendar, which does day arithmetic on Date values in a named time zone: the start of the
 * local day, adding days, the local time of day, a time formed on a local date, and the next
 * occurrence of a time. The cases pin behaviour around daylight-saving changes, skipped and
 * repeated times, an unknown zone (which acts like UTC), the ends of Date's range, and sharing
 * across copies and threads. All moments are written in UTC, through parseInternetDateTime or at.
 */
#include "core/system/Calendar.hpp"

#include "tests/support/ProcessTestSupport.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// value() throws on an empty result, so a mistyped case fails loudly instead of comparing empty
// values.
Date utc(const char* text) {
    return parseInternetDateTime(text, true).value();
}

TEST(CalendarTest, DaysStartAtLocalMidnight) {
    struct Case {
        const char* zone;
        const char* moment;
        const char* start;
    } cases[] = {
        {"UTC", "2024-03-15T12:00:00.250Z", "2024-03-15T00:00:00Z"},
        {"UTC", "2024-03-15T00:00:00Z", "2024-03-15T00:00:00Z"},
        {"UTC", "2024-03-14T23:59:59.999Z", "2024-03-14T00:00:00Z"},
        {"Europe/Berlin", "2024-03-15T23:30:00Z", "2024-03-15T23:00:00Z"},
        // The day clocks move forward lasts 23 hours; the day they move back, 25.
        {"Europe/Berlin", "2024-03-31T21:59:59Z", "2024-03-30T23:00:00Z"},
        {"Europe/Berlin", "2024-10-27T22:59:59Z", "2024-10-26T22:00:00Z"},
        // Clocks skipped midnight here: the day started at 01:00.
        {"America/Sao_Paulo", "2018-11-04T14:00:00Z", "2018-11-04T03:00:00Z"},
        // Clocks went back from 01:00 to midnight here: the day started at the first midnight.
        {"America/Havana", "2024-11-03T17:00:00Z", "2024-11-03T04:00:00Z"},
        {"No/Such_Zone", "2024-03-15T23:30:00Z", "2024-03-15T00:00:00Z"},
        {"UTC", "1969-12-31T12:00:00Z", "1969-12-31T00:00:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.moment);
        // Berlin's day starts at 23:00Z in winter (UTC+1). An unknown zone gives UTC midnight, and
        // a moment before 1970 still rounds down to its own day.
        EXPECT_EQ(Calendar(c.zone).startOfDay(utc(c.moment)), utc(c.start));
    }
}

TEST(CalendarTest, AddingDaysKeepsTheLocalTimeOfDayAcrossClockChanges) {
    const Calendar berlin("Europe/Berlin");
    // This is local midnight on 1 April in Berlin (UTC+2). One day back crosses the spring change
    // to 31 March's midnight, which is 23:00Z. Thirty days on stays in summer time, at 22:00Z.
    const Date aprilFirst = utc("2024-03-31T22:00:00Z");
    EXPECT_EQ(berlin.addingDays(-1, aprilFirst), utc("2024-03-30T23:00:00Z"));
    EXPECT_EQ(berlin.addingDays(-2, aprilFirst), utc("2024-03-29T23:00:00Z"));
    EXPECT_EQ(berlin.addingDays(30, aprilFirst), utc("2024-04-30T22:00:00Z"));
    EXPECT_EQ(berlin.addingDays(0, aprilFirst), aprilFirst);
    // 2024 is a leap year, so one day back from 1 March is 29 February.
    EXPECT_EQ(Calendar("UTC").addingDays(-1, utc("2024-03-01T06:00:00Z")),
              utc("2024-02-29T06:00:00Z"));
}

TEST(CalendarTest, AddingDaysBeyondTheRangeOfADateGivesNothing) {
    const Calendar calendar("UTC");
    const Date now = utc("2024-03-15T12:00:00Z");
    // A Date reaches from 1677 to 2262.
    EXPECT_EQ(calendar.addingDays(240 * 366, now), std::nullopt);
    EXPECT_EQ(calendar.addingDays(-350 * 366, now), std::nullopt);
    EXPECT_EQ(calendar.addingDays(-585 * 366, utc("2262-01-01T00:00:00Z")), std::nullopt);
    EXPECT_EQ(calendar.addingDays(std::numeric_limits<std::int64_t>::min(), now), std::nullopt);
    // 124256 days back from 15 March 2024 at 12:00 lands on 1 January 1684, still inside the
    // range, at the same time of day.
    EXPECT_EQ(calendar.addingDays(-124256, now), utc("1684-01-01T12:00:00Z"));
}

TEST(CalendarTest, CopiesShareTheTimeZone) {
    const Calendar berlin("Europe/Berlin");
    const Calendar copy = berlin;
    EXPECT_EQ(copy.timeZoneID(), "Europe/Berlin");
    EXPECT_FALSE(Calendar::current().timeZoneID().empty());
}

TEST(CalendarTest, CopiesCanBeUsedFromSeveralThreadsAtOnce) {
    const Calendar berlin("Europe/Berlin");
    const Date moment = utc("2024-03-31T12:00:00Z");
    const Date expected = utc("2024-03-30T23:00:00Z");
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t) {
        // Each thread owns a copy but also reads the shared berlin, so concurrent copies and
        // concurrent use of one Calendar are both exercised. t makes the threads compute different
        // days.
        threads.emplace_back([&, copy = berlin, t] {
            for (int i = 0; i < 2000; ++i) {
                const auto day = copy.addingDays(t, moment);
                // The day t days after 31 March noon must start t days after 30 March 23:00Z,
                // which is the start of 31 March.
                if (!day || copy.startOfDay(*day) != berlin.addingDays(t, expected)) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

// at is a moment given in UTC by its parts.
Date at(int y, unsigned mo, unsigned d, int h, int mi) {
    using namespace std::chrono;
    // Builds the time point from a civil UTC date through sys_days, then adds the hour and minute.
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
        {"Berlin just before spring forward", berlin, at(2024, 3, 31, 0, 59), {1, 59}},
        {"Berlin at spring forward", berlin, at(2024, 3, 31, 1, 0), {3, 0}},
        {"New York's first 01:30", newYork, at(2024, 11, 3, 5, 30), {1, 30}},
        {"New York's second 01:30", newYork, at(2024, 11, 3, 6, 30), {1, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Berlin jumps from 02:00 to 03:00 at 01:00Z, so 00:59Z reads 01:59 and 01:00Z reads
        // 03:00. New York's 05:30Z and 06:30Z both read 01:30, once in daylight time and once in
        // standard time.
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
        {"Berlin in winter", berlin, at(2024, 3, 30, 12, 0), 9, 0, at(2024, 3, 30, 8, 0)},
        {"Berlin on the 23-hour day", berlin, at(2024, 3, 31, 12, 0), 9, 0, at(2024, 3, 31, 7, 0)},
        {"Berlin's skipped 02:30 becomes 03:00", berlin, at(2024, 3, 31, 12, 0), 2, 30,
         at(2024, 3, 31, 1, 0)},
        {"Berlin's repeated 02:30 is the first", berlin, at(2024, 10, 27, 12, 0), 2, 30,
         at(2024, 10, 27, 0, 30)},
        {"New York's skipped 02:30 becomes 03:00", newYork, at(2024, 3, 10, 12, 0), 2, 30,
         at(2024, 3, 10, 7, 0)},
        {"New York's repeated 01:30 is the first", newYork, at(2024, 11, 3, 12, 0), 1, 30,
         at(2024, 11, 3, 5, 30)},
        {"the local date, not the UTC one", newYork, at(2024, 3, 10, 3, 0), 9, 0,
         at(2024, 3, 9, 14, 0)},
        {"hour 24", berlin, at(2024, 3, 30, 12, 0), 24, 0, std::nullopt},
        {"minute 60", berlin, at(2024, 3, 30, 12, 0), 0, 60, std::nullopt},
        {"negative hour", berlin, at(2024, 3, 30, 12, 0), -1, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The local date of day is used: 03:00Z on 10 March is still 9 March in New York, so 09:00
        // falls at 14:00Z. A skipped time moves to the hour the clocks jump to, a repeated time
        // takes its first occurrence, and hour 24, minute 60 or a negative hour give nothing.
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
        {"into Berlin's 23-hour day", berlin, at(2024, 3, 30, 8, 5), 9, 0, at(2024, 3, 31, 7, 0)},
        {"into Berlin's 25-hour day", berlin, at(2024, 10, 26, 7, 5), 9, 0, at(2024, 10, 27, 8, 0)},
        {"later today", berlin, at(2024, 3, 30, 6, 0), 9, 0, at(2024, 3, 30, 8, 0)},
        {"exactly at the time: the next day", berlin, at(2024, 3, 30, 8, 0), 9, 0,
         at(2024, 3, 31, 7, 0)},
        {"New York's skipped 02:30", newYork, at(2024, 3, 10, 6, 59), 2, 30, at(2024, 3, 10, 7, 0)},
        {"past the first of a repeated time: the next day", newYork, at(2024, 11, 3, 5, 45), 1, 30,
         at(2024, 11, 4, 6, 30)},
        {"over the year's end", utcCalendar, at(2024, 12, 31, 23, 30), 0, 15,
         at(2025, 1, 1, 0, 15)},
        {"no such time", berlin, at(2024, 3, 30, 8, 5), 25, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The result is strictly after after, so at exactly 09:00 it moves to the next day. Once
        // the first of New York's repeated 01:30 has passed, the second one that night is skipped
        // for the next day's.
        EXPECT_EQ(c.calendar.nextDate(c.hour, c.minute, c.after), c.expected);
    }
}

TEST(CalendarTest, CurrentFollowsTheTimeZoneSetNow) {
    for (const char* zone : {"America/New_York", "Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        // current is called after each change of TZ, so it must reflect the zone at the time of
        // the call.
        const test::ScopedEnvironmentVariable timeZone("TZ", zone);
        EXPECT_EQ(Calendar::current().timeZoneID(), zone);
    }
}

} // namespace
} // namespace stowlark
