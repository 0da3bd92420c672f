/*
 * Checks the Date helpers. datePlus and dateMinus return an optional Date that is empty when the
 * result leaves the clock's range or the step is NaN or infinite. dateFromUnixSeconds clamps to
 * that range instead.
 */
#include "core/system/Date.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace stowlark {
namespace {

using namespace std::chrono;

const Date start = dateFromUnixSeconds(1'700'000'000);

// The clock counts nanoseconds in 64 bits: about 1678 to 2262. A shift must reach every date
// in that range, even by a step that alone does not fit, and must never wrap to another date.
TEST(DateTest, ShiftsReachEveryDateTheClockHoldsAndNoOther) {
    using Days = duration<std::int64_t, std::ratio<86400>>;
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* label;
        std::optional<Date> shifted;
        std::optional<Date> expected;
    } cases[] = {
        {"an hour on", datePlus(start, hours(1)), start + hours(1)},
        {"an hour back", dateMinus(start, hours(1)), start - hours(1)},
        {"a negative step goes back", datePlus(start, seconds(-90)), start - seconds(90)},
        {"106,752 days back: the step alone overflows", dateMinus(start, Days(106'752)),
         Date{} + seconds(1'700'000'000 - 106'752LL * 86400)},
        {"from the earliest date over the epoch", datePlus(Date::min(), seconds(9'300'000'000)),
         Date{nanoseconds(76'627'963'145'224'192)}},
        {"a nanosecond past the latest", datePlus(Date::max(), nanoseconds(1)), std::nullopt},
        {"a nanosecond before the earliest", dateMinus(Date::min(), nanoseconds(1)), std::nullopt},
        {"the most days", datePlus(start, Days(most)), std::nullopt},
        {"the fewest days", dateMinus(start, Days(least)), std::nullopt},
        {"back by the fewest days", datePlus(start, Days(least)), std::nullopt},
        {"seconds with a fraction", datePlus(start, duration<double>(-0.5)),
         start - milliseconds(500)},
        {"not a number",
         datePlus(start, duration<double>(std::numeric_limits<double>::quiet_NaN())), std::nullopt},
        {"infinity", datePlus(start, duration<double>(std::numeric_limits<double>::infinity())),
         std::nullopt},
        {"far beyond in seconds", datePlus(start, duration<double>(1e300)), std::nullopt},
        {"just inside in seconds", datePlus(start, duration<double>(-9.3e9)),
         Date{} + seconds(1'700'000'000 - 9'300'000'000)},
    };
    // 106,752 days is 9.2233728e18 ns, just over the int64 limit, yet going that far back from
    // 2023 lands in the 1730s, inside the range. From Date::min, 9.3e9 s crosses the epoch to the
    // count 76,627,963,145,224,192 ns.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Days(most) and Days(least) overflow when converted to nanoseconds; these cases show that
        // the shift gives nothing rather than a wrapped date.
        EXPECT_EQ(c.shifted, c.expected);
    }
}

TEST(DateTest, UnixSecondsStopAtTheClockEnds) {
    // 1e12 s and -1e12 s lie far outside the range and clamp to its ends, while NaN gives the
    // epoch, Date{}.
    EXPECT_EQ(dateFromUnixSeconds(1e12), Date::max());
    EXPECT_EQ(dateFromUnixSeconds(-1e12), Date::min());
    EXPECT_EQ(dateFromUnixSeconds(std::numeric_limits<double>::quiet_NaN()), Date{});
    // -9.2e9 s is just inside the earliest date, about -9.22e9 s, so it converts exactly.
    EXPECT_EQ(dateFromUnixSeconds(-9.2e9), Date{} - seconds(9'200'000'000));
}

} // namespace
} // namespace stowlark
