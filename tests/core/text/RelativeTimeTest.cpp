#include "core/text/RelativeTime.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using Style = RelativeTimeFormatter::UnitsStyle;

// 2024-03-15T12:00:00Z
const Date reference = dateFromUnixSeconds(1'710'504'000);

TEST(RelativeTimeTest, WithinAMinuteEitherWayIsJustNow) {
    for (const auto offset : {0s, 59s, -59s}) {
        SCOPED_TRACE(offset.count());
        EXPECT_EQ(RelativeTime::compact(reference + offset, reference), "just now");
        EXPECT_EQ(RelativeTime::spelled(reference + offset, reference), "just now");
    }
    const Date almostAMinute = reference - 59s - 999ms;
    EXPECT_EQ(RelativeTime::compact(almostAMinute, reference), "just now");
}

TEST(RelativeTimeTest, FromAMinuteOnTheFormattersOfTheProcessLocaleSpeak) {
    const RelativeTimeFormatter abbreviated(Style::abbreviated);
    const RelativeTimeFormatter full(Style::full);
    for (const auto offset : {60s, -60s, -7200s}) {
        SCOPED_TRACE(offset.count());
        const Date moment = reference + offset;
        EXPECT_EQ(RelativeTime::compact(moment, reference), abbreviated.phrase(moment, reference));
        EXPECT_EQ(RelativeTime::spelled(moment, reference), full.phrase(moment, reference));
        EXPECT_NE(RelativeTime::compact(moment, reference), "just now");
    }
}

// A moment on record as past that lies ahead of the reference was recorded before the clock
// was set back: it reads "just now", never "in 5 hr."; a past one reads as compact does.
TEST(RelativeTimeTest, AMomentOnRecordAheadOfTheReferenceIsJustNow) {
    for (const auto offset : {60s, 3600s, 86400s}) {
        SCOPED_TRACE(offset.count());
        EXPECT_EQ(RelativeTime::compactAgo(reference + offset, reference), "just now");
        EXPECT_EQ(RelativeTime::spelledAgo(reference + offset, reference), "just now");
        const Date past = reference - offset;
        EXPECT_EQ(RelativeTime::compactAgo(past, reference),
                  RelativeTime::compact(past, reference));
        EXPECT_EQ(RelativeTime::spelledAgo(past, reference),
                  RelativeTime::spelled(past, reference));
    }
}

TEST(RelativeTimeTest, UnitIsTheLargestWholeCalendarUnit) {
    const RelativeTimeFormatter abbreviated(Style::abbreviated, "en_US", "UTC");
    const RelativeTimeFormatter full(Style::full, "en_US", "UTC");
    struct Case {
        const char* label;
        Date moment;
        std::string compact;
        std::string spelled;
    } cases[] = {
        {"a minute ago", reference - 60s, "1 min. ago", "1 minute ago"},
        {"in a minute", reference + 60s, "in 1 min.", "in 1 minute"},
        {"seconds under a minute", reference - 59s, "59 sec. ago", "59 seconds ago"},
        {"just under an hour", reference - 59min - 59s, "59 min. ago", "59 minutes ago"},
        {"an hour", reference - 1h, "1 hr. ago", "1 hour ago"},
        {"hours are truncated", reference - 2h - 59min, "2 hr. ago", "2 hours ago"},
        {"in two hours", reference + 2h, "in 2 hr.", "in 2 hours"},
        {"just under a day", reference - 23h - 59min, "23 hr. ago", "23 hours ago"},
        {"a day", reference - 24h, "1 day ago", "1 day ago"},
        {"just under a week", reference - 6 * 24h - 23h, "6 days ago", "6 days ago"},
        {"a week", reference - 7 * 24h, "1 wk. ago", "1 week ago"},
        {"four weeks, short of a month", reference - 28 * 24h, "4 wk. ago", "4 weeks ago"},
        {"a month back across February", reference - 29 * 24h, "1 mo. ago", "1 month ago"},
        {"just under a year", reference - 365 * 24h, "11 mo. ago", "11 months ago"},
        {"a year back across the leap day", reference - 366 * 24h, "1 yr. ago", "1 year ago"},
        {"in three years", reference + 3 * 366 * 24h, "in 3 yr.", "in 3 years"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(abbreviated.phrase(c.moment, reference), c.compact);
        EXPECT_EQ(full.phrase(c.moment, reference), c.spelled);
    }
}

TEST(RelativeTimeTest, DaysAreCalendarDaysOfTheTimeZone) {
    // 2024-03-10T16:00:00Z is noon in New York on the day clocks moved forward, 23 hours after
    // the previous noon.
    const Date noonAfterTheChange = dateFromUnixSeconds(1'710'086'400);
    const RelativeTimeFormatter newYork(Style::full, "en_US", "America/New_York");
    const RelativeTimeFormatter utc(Style::full, "en_US", "UTC");
    EXPECT_EQ(newYork.phrase(noonAfterTheChange - 23h, noonAfterTheChange), "1 day ago");
    EXPECT_EQ(utc.phrase(noonAfterTheChange - 23h, noonAfterTheChange), "23 hours ago");
}

TEST(RelativeTimeTest, OtherLocalesAreLocalized) {
    const RelativeTimeFormatter german(Style::full, "de_DE", "UTC");
    EXPECT_EQ(german.phrase(reference - 2h, reference), "vor 2 Stunden");
}

} // namespace
} // namespace stowlark
