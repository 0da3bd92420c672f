/*
 * Checks how DrillSchedule::decide chooses between running a restore drill now and naming the time
 * it falls due. It weighs the last drill's date, the interval in days, the current time and,
 * optionally, when a drill last could not run. Each table row runs under its label, so a failure
 * names its case. Decisions are compared by their case and by their time.
 */
#include "proof/scheduling/DrillSchedule.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace stowlark {
namespace {

using namespace std::chrono;
using Decision = DrillSchedule::Decision;

// A drill falls due at its last date plus the interval and runs once that time is reached; no
// drill yet runs at once. Example: a drill at now - 30 days + 1 s with a 30-day interval is due at
// now + 1 s.
TEST(DrillScheduleTest, DecisionTable) {
    const Date now = sys_days{year{2024} / 3 / 31} + hours{12};
    // With this interval the due time would pass the clock's range, so the expected decision is
    // notDue(Date::max()) rather than a wrapped date.
    const auto huge = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* label;
        std::optional<Date> lastDrill;
        std::int64_t intervalDays;
        Decision expected;
    } cases[] = {
        {"no drill yet", std::nullopt, 30, Decision::run()},
        {"a drill dated a second ahead", now + 1s, 30, Decision::run()},
        {"exactly the interval ago", now - days{30}, 30, Decision::run()},
        {"a second short of the interval", now - days{30} + 1s, 30, Decision::notDue(now + 1s)},
        {"long overdue", now - days{400}, 30, Decision::run()},
        {"an interval of 0 acts as one day", now - 23h, 0, Decision::notDue(now + 1h)},
        {"an interval of -3 acts as one day", now - 24h, -3, Decision::run()},
        {"an interval beyond the clock", now - days{10}, huge, Decision::notDue(Date::max())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Only the three-argument form is used here, with no drill that could not run.
        EXPECT_EQ(DrillSchedule::decide(c.lastDrill, c.intervalDays, now), c.expected);
    }
}

// A drill that could not run (a wrong password, a missing disk) is tried again after an hour,
// not at every tick, and not at all while the last drill that ran is recent.
TEST(DrillScheduleTest, ADrillThatCouldNotRunHoldsTheNextOffForAnHour) {
    const Date now = sys_days{year{2024} / 3 / 31} + hours{12};
    struct Case {
        const char* label;
        std::optional<Date> lastDrill;
        std::optional<Date> lastNotRun;
        Decision expected;
    } cases[] = {
        {"no drill ran, one could not 10 minutes ago", std::nullopt, now - 10min,
         Decision::notDue(now + 50min)},
        {"one could not run an hour ago", std::nullopt, now - 1h, Decision::run()},
        {"one could not run before the last that ran", now - days{40}, now - days{41},
         Decision::run()},
        {"one could not run after an overdue drill", now - days{40}, now - 1min,
         Decision::notDue(now + 59min)},
        {"one dated ahead holds nothing off", std::nullopt, now + 1h, Decision::run()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A drill that could not run holds off the next one until an hour after it: at now - 10
        // min the next waits until now + 50 min. It holds nothing off if it came before the last
        // drill that ran, or if it is dated after now.
        EXPECT_EQ(DrillSchedule::decide(c.lastDrill, 30, now, c.lastNotRun), c.expected);
    }
}

// run() carries no time, so two run() decisions are always equal, while notDue decisions differ by
// a single second.
TEST(DrillScheduleTest, DecisionsCompareByCaseAndTime) {
    const Date time = sys_days{year{2024} / 3 / 31};
    EXPECT_EQ(Decision::notDue(time), Decision::notDue(time));
    EXPECT_NE(Decision::notDue(time), Decision::notDue(time + 1s));
    EXPECT_NE(Decision::notDue(time), Decision::run());
    EXPECT_EQ(Decision::run(), Decision::run());
}

} // namespace
} // namespace stowlark
