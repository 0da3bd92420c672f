#include "core/system/Calendar.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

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
        EXPECT_EQ(Calendar(c.zone).startOfDay(utc(c.moment)), utc(c.start));
    }
}

TEST(CalendarTest, AddingDaysKeepsTheLocalTimeOfDayAcrossClockChanges) {
    const Calendar berlin("Europe/Berlin");
    const Date aprilFirst = utc("2024-03-31T22:00:00Z");
    EXPECT_EQ(berlin.addingDays(-1, aprilFirst), utc("2024-03-30T23:00:00Z"));
    EXPECT_EQ(berlin.addingDays(-2, aprilFirst), utc("2024-03-29T23:00:00Z"));
    EXPECT_EQ(berlin.addingDays(30, aprilFirst), utc("2024-04-30T22:00:00Z"));
    EXPECT_EQ(berlin.addingDays(0, aprilFirst), aprilFirst);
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
        threads.emplace_back([&, copy = berlin, t] {
            for (int i = 0; i < 2000; ++i) {
                const auto day = copy.addingDays(t, moment);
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

} // namespace
} // namespace stowlark
