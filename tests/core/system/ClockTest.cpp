/*
 * Checks TestClock, a settable clock whose advance takes seconds as a double, along with
 * SystemClock and MonotonicTime. advance ignores NaN and infinities, stops at Date::min and
 * Date::max, and its steps add up under concurrent calls.
 */
#include "core/system/Clock.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// The extra 123 ns keeps sub-second precision in play, so a step that dropped nanoseconds would
// show.
const Date start = dateFromUnixSeconds(1'700'000'000) + 123ns;

TEST(TestClockTest, AdvanceAndSetMoveTheClockBothWays) {
    TestClock clock(start);
    EXPECT_EQ(clock.now(), start);
    clock.advance(30);
    clock.advance(30);
    EXPECT_EQ(clock.now(), start + 1min);
    // From start plus 60 s, -90.5 s gives start minus 30.5 s; the fraction of a second is kept.
    clock.advance(-90.5);
    EXPECT_EQ(clock.now(), start - 30s - 500ms);
    clock.set(start - 24h);
    EXPECT_EQ(clock.now(), start - 24h);
}

TEST(TestClockTest, AdvanceIgnoresNonFiniteSecondsAndStopsAtTheLimits) {
    struct Case {
        const char* label;
        double seconds;
        Date expected;
    } cases[] = {
        {"not a number", std::numeric_limits<double>::quiet_NaN(), start},
        {"infinity", std::numeric_limits<double>::infinity(), start},
        {"minus infinity", -std::numeric_limits<double>::infinity(), start},
        {"far future", 1e300, Date::max()},
        {"far past", -1e300, Date::min()},
        {"just past the latest date", 9.3e9, Date::max()},
        {"just past the earliest date", -1.1e10, Date::min()},
        {"a step that alone would not fit", -9.3e9,
         Date{} + std::chrono::seconds(1'700'000'000 - 9'300'000'000) + 123ns},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestClock clock(start);
        // 9.3e9 s passes the latest date and stops there. -9.3e9 s from start stays inside the
        // range, 7.6e9 s before 1970 with the 123 ns kept, even though 9.3e9 s alone exceeds the
        // nanosecond count.
        clock.advance(c.seconds);
        EXPECT_EQ(clock.now(), c.expected);
    }
}

TEST(TestClockTest, AdvancesFromManyThreadsAddUp) {
    TestClock clock(start);
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&clock] {
            for (int i = 0; i < 1000; ++i) {
                clock.advance(1);
                (void)clock.now();
            }
        });
    }
    // Clearing the vector destroys the jthreads, which join, so every advance has finished before
    // now is read.
    threads.clear();
    EXPECT_EQ(clock.now(), start + 4000s);
}

TEST(ClockTest, SystemClockAndMonotonicTimeMoveForward) {
    const SystemClock system;
    const auto before = std::chrono::system_clock::now();
    EXPECT_GE(system.now(), before);
    const double first = MonotonicTime::seconds();
    std::this_thread::sleep_for(2ms);
    EXPECT_GE(MonotonicTime::seconds() - first, 0.002);
}

} // namespace
} // namespace stowlark
