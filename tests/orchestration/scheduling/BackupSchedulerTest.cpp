/*
 * Tests BackupScheduler's `decide` and `nextRun`. Each case builds a fresh Scheduler with a
 * TestClock, stub power and network probes and a Calendar for one time zone. It starts from an
 * hourly request with standard conditions and changes only what the case is about. The decision
 * table fixes which reason wins when several apply: paused before not due, not due before a held
 * failure, a held failure before quiet hours and battery, quiet hours before battery, battery
 * before network, and an expensive network before a constrained one. The daily cases check the
 * local 09:00 (or other) time across daylight-saving changes.
 */
#include "orchestration/scheduling/BackupScheduler.hpp"

#include "platform/network/StubNetworkState.hpp"
#include "platform/power/StubPowerState.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

using namespace std::chrono;
using Request = BackupScheduler::Request;

// Midnight of the given UTC day plus hours and minutes; no time zone enters here.
Date utc(int y, unsigned mo, unsigned d, int h, int mi) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi};
}

// No quiet hours, a battery minimum of 0.2 (compare the `lowBattery(0.19, 0.2)` case), and neither
// expensive nor constrained networks allowed.
const RunConditions standard{std::nullopt, 0.2, false, false};

// Scheduler holds a scheduler with a test clock and stub probes that each case sets.
struct Scheduler {
    // The daily and next-run tests keep the stubs as built here and still expect runs, so this
    // state blocks nothing.
    explicit Scheduler(const std::string& zone, Date now)
        : clock(std::make_shared<TestClock>(now)),
          power(std::make_shared<StubPowerState>(std::nullopt, true, false)),
          network(std::make_shared<StubNetworkState>(true, false, false)),
          scheduler(clock, power, network, Calendar(zone)) {}

    std::shared_ptr<TestClock> clock;
    std::shared_ptr<StubPowerState> power;
    std::shared_ptr<StubNetworkState> network;
    // Declared after the probes because members are initialized in declaration order: the
    // scheduler's constructor must receive probes that already exist.
    BackupScheduler scheduler;
};

// Every other flag is off and the optional is empty, so only the schedule and `lastSuccess` can
// stand in the way.
Request hourly(std::optional<Date> lastSuccess = std::nullopt) {
    return Request{
        BackupSchedule::hourly(), lastSuccess, standard, false, std::nullopt, false, false};
}

// Shorthand for a postponement that carries the time the schedule is next due.
RunDecision notDue(std::optional<Date> next) {
    return RunDecision::postponed(DeferralReason::scheduleNotDue(next));
}

TEST(BackupSchedulerTest, DecisionTable) {
    // 12:00 UTC, the moment every decision-table case is decided at.
    const Date now = utc(2024, 6, 12, 12, 0);
    // 11:00–13:00 contains `now`; 22:00–07:00 wraps midnight and does not.
    const QuietHours lunch{11, 0, 13, 0, true};
    const QuietHours night{22, 0, 7, 0, true};
    struct Power {
        std::optional<double> fraction;
        bool pluggedIn;
    };
    struct Network {
        bool reachable, expensive, constrained;
    };
    const Power mains{std::nullopt, true};
    const Network online{true, false, false};
    struct Case {
        const char* label;
        std::function<void(Request&)> change;
        Power power;
        Network network;
        RunDecision expected;
    } cases[] = {
        {"never backed up", [](Request&) {}, mains, online, RunDecision::run()},
        {"59 minutes after the last success", [&](Request& r) { r.lastSuccess = now - 59min; },
         mains, online, notDue(now + 1min)},
        {"60 minutes after the last success", [&](Request& r) { r.lastSuccess = now - 60min; },
         mains, online, RunDecision::run()},
        {"a last success in the future", [&](Request& r) { r.lastSuccess = now + 1min; }, mains,
         online, RunDecision::run()},
        {"on connecting the disk, 59 minutes after",
         [&](Request& r) {
             // An on-connect schedule still keeps the one-hour spacing: 59 minutes after the last
             // success it is due a minute later.
             r.schedule = BackupSchedule::onDestinationConnect();
             r.lastSuccess = now - 59min;
         },
         mains, online, notDue(now + 1min)},
        {"on connecting the disk, 60 minutes after",
         [&](Request& r) {
             r.schedule = BackupSchedule::onDestinationConnect();
             r.lastSuccess = now - 60min;
         },
         mains, online, RunDecision::run()},
        {"manual schedule", [](Request& r) { r.schedule = BackupSchedule::manual(); }, mains,
         online, RunDecision::postponed(DeferralReason::manualScheduleOnly())},
        {"paused", [](Request& r) { r.isPaused = true; }, mains, online,
         RunDecision::postponed(DeferralReason::paused())},
        {"paused before not due",
         [&](Request& r) {
             // Pause is reported even though the backup is also not due.
             r.isPaused = true;
             r.lastSuccess = now - 1min;
         },
         mains, online, RunDecision::postponed(DeferralReason::paused())},
        {"a disk that is not connected",
         [](Request& r) {
             // The destination's name is carried into the reason so it can be shown.
             r.destination = BackupScheduler::Destination{"Backup Disk", false};
         },
         mains, online,
         RunDecision::postponed(DeferralReason::destinationNotConnected("Backup Disk"))},
        {"a manual request to a disk that is not connected",
         [](Request& r) {
             // Unlike pause, schedule and conditions, a disconnected disk stops even a manual
             // request.
             r.isManualRequest = true;
             r.destination = BackupScheduler::Destination{"Backup Disk", false};
         },
         mains, online,
         RunDecision::postponed(DeferralReason::destinationNotConnected("Backup Disk"))},
        {"a disk that is connected",
         [](Request& r) {
             r.destination = BackupScheduler::Destination{"Backup Disk", true};
         },
         mains, online, RunDecision::run()},
        {"a manual request passes pause, schedule, quiet hours, battery and network",
         [&](Request& r) {
             // Every obstacle but a disconnected destination is set at once, and the run still
             // goes ahead.
             r.isManualRequest = true;
             r.isPaused = true;
             r.schedule = BackupSchedule::manual();
             r.conditions.quietHours = lunch;
             r.destinationIsNetworked = true;
         },
         {0.05, false},
         {false, true, true},
         RunDecision::run()},
        {"a failure held until later", [&](Request& r) { r.heldUntil = now + 1min; }, mains, online,
         RunDecision::postponed(DeferralReason::lastingFailure())},
        {"a wait for the keyring held until later",
         [&](Request& r) {
             // The same hold is reported as the keyring wait once `heldForKeyring` is set.
             r.heldUntil = now + 1min;
             r.heldForKeyring = true;
         },
         mains, online, RunDecision::postponed(DeferralReason::keyringUnreadable())},
        {"a failure held until now", [&](Request& r) { r.heldUntil = now; }, mains, online,
         RunDecision::run()},
        {"a held failure is not told while the backup is not due",
         [&](Request& r) {
             // Not due is checked first, so the hold stays silent until the schedule comes due.
             r.heldUntil = now + 1min;
             r.lastSuccess = now - 30min;
         },
         mains, online, notDue(now + 30min)},
        {"a held failure is told before quiet hours and the battery",
         [&](Request& r) {
             // Noon inside lunch and a 5 % battery would each postpone; the hold is told first.
             r.heldUntil = now + 1min;
             r.conditions.quietHours = lunch;
         },
         {0.05, false},
         online,
         RunDecision::postponed(DeferralReason::lastingFailure())},
        {"a manual request goes ahead of a held failure",
         [&](Request& r) {
             r.heldUntil = now + 1min;
             r.isManualRequest = true;
         },
         mains, online, RunDecision::run()},
        {"inside quiet hours", [&](Request& r) { r.conditions.quietHours = lunch; }, mains, online,
         RunDecision::postponed(DeferralReason::quietHours(lunch))},
        {"outside quiet hours", [&](Request& r) { r.conditions.quietHours = night; }, mains, online,
         RunDecision::run()},
        {"not due inside quiet hours is not due",
         [&](Request& r) {
             // The not-due reason wins over quiet hours.
             r.conditions.quietHours = lunch;
             r.lastSuccess = now - 30min;
         },
         mains, online, notDue(now + 30min)},
        {"on battery below the minimum",
         [](Request&) {},
         {0.19, false},
         online,
         RunDecision::postponed(DeferralReason::lowBattery(0.19, 0.2))},
        {"on battery exactly at the minimum",
         [](Request&) {},
         {0.2, false},
         online,
         RunDecision::run()},
        {"plugged in with an almost empty battery",
         [](Request&) {},
         {0.05, true},
         online,
         RunDecision::run()},
        {"on battery without figures",
         [](Request&) {},
         {std::nullopt, false},
         online,
         RunDecision::run()},
        {"quiet hours come before the battery",
         [&](Request& r) { r.conditions.quietHours = lunch; },
         {0.05, false},
         online,
         RunDecision::postponed(DeferralReason::quietHours(lunch))},
        {"a local destination ignores the network",
         [](Request&) {},
         mains,
         {false, true, true},
         RunDecision::run()},
        {"a networked destination without a network",
         [](Request& r) { r.destinationIsNetworked = true; },
         mains,
         {false, true, true},
         RunDecision::postponed(DeferralReason::networkUnreachable())},
        {"expensive is told before constrained",
         [](Request& r) { r.destinationIsNetworked = true; },
         mains,
         {true, true, true},
         RunDecision::postponed(DeferralReason::expensiveNetwork())},
        {"constrained when expensive is allowed",
         [](Request& r) {
             // With expensive networks allowed, the constrained check is what postpones.
             r.destinationIsNetworked = true;
             r.conditions.allowsExpensiveNetworks = true;
         },
         mains,
         {true, true, true},
         RunDecision::postponed(DeferralReason::constrainedNetwork())},
        {"both allowed",
         [](Request& r) {
             // With both kinds allowed, the unreachable-only rule is what remains, and the network
             // is reachable here.
             r.destinationIsNetworked = true;
             r.conditions.allowsExpensiveNetworks = true;
             r.conditions.allowsConstrainedNetworks = true;
         },
         mains,
         {true, true, true},
         RunDecision::run()},
        {"the battery comes before the network",
         [](Request& r) { r.destinationIsNetworked = true; },
         {0.1, false},
         {false, false, false},
         RunDecision::postponed(DeferralReason::lowBattery(0.1, 0.2))},
    };
    // A fresh scheduler per case keeps probe settings from carrying over; all five are set before
    // deciding.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Scheduler s("UTC", now);
        s.power->setBatteryFraction(c.power.fraction);
        s.power->setPluggedIn(c.power.pluggedIn);
        s.network->setReachable(c.network.reachable);
        s.network->setExpensive(c.network.expensive);
        s.network->setConstrained(c.network.constrained);
        Request request = hourly();
        c.change(request);
        EXPECT_EQ(s.scheduler.decide(request), c.expected);
    }
}

// Daily at 09:00 (or as given), in two time zones, on ordinary days and across the
// daylight-saving changes of 2024 (see CalendarTest for the dates).
TEST(BackupSchedulerTest, DailyScheduleOnTheLocalWallClock) {
    // In June Berlin is UTC+2, so 09:00 local is 07:00 UTC. On 31 March 09:00 is 07:00 UTC,
    // against 08:00 UTC the day before. A skipped 02:30 is due at 03:00 CEST, 01:00 UTC. New
    // York's 09:00 is 13:00 UTC on 10 March and 14:00 UTC on 3 November. The repeated 01:30 first
    // falls at 05:30 UTC; a success at 05:31 already counts for it, so the next run is 01:30 EST
    // on 4 November, 06:30 UTC. An impossible time like 25:00 falls back to hourly, running when
    // never backed up and otherwise one hour after the last success (07:20 → 08:20).
    struct Case {
        const char* label;
        const char* zone;
        BackupSchedule schedule;
        Date now;
        std::optional<Date> lastSuccess;
        RunDecision expected;
    } cases[] = {
        {"never backed up, before today's time", "Europe/Berlin", BackupSchedule::daily(9, 0),
         utc(2024, 6, 12, 6, 30), std::nullopt, notDue(utc(2024, 6, 12, 7, 0))},
        {"after today's time, last success yesterday", "Europe/Berlin", BackupSchedule::daily(9, 0),
         utc(2024, 6, 12, 7, 30), utc(2024, 6, 11, 7, 5), RunDecision::run()},
        {"today's backup made: tomorrow", "Europe/Berlin", BackupSchedule::daily(9, 0),
         utc(2024, 6, 12, 7, 30), utc(2024, 6, 12, 7, 5), notDue(utc(2024, 6, 13, 7, 0))},
        {"the time passed while the computer slept", "Europe/Berlin", BackupSchedule::daily(9, 0),
         utc(2024, 6, 12, 9, 0), utc(2024, 6, 11, 7, 5), RunDecision::run()},
        {"days missed still wait for today's time", "Europe/Berlin", BackupSchedule::daily(9, 0),
         utc(2024, 6, 12, 6, 30), utc(2024, 6, 9, 7, 5), notDue(utc(2024, 6, 12, 7, 0))},
        {"the clock went back before the last success", "Europe/Berlin",
         BackupSchedule::daily(9, 0), utc(2024, 6, 12, 7, 30), utc(2024, 6, 12, 8, 0),
         RunDecision::run()},
        {"Berlin's 23-hour day, before 09:00", "Europe/Berlin", BackupSchedule::daily(9, 0),
         utc(2024, 3, 31, 6, 30), utc(2024, 3, 30, 8, 5), notDue(utc(2024, 3, 31, 7, 0))},
        {"Berlin's 23-hour day, after 09:00", "Europe/Berlin", BackupSchedule::daily(9, 0),
         utc(2024, 3, 31, 7, 10), utc(2024, 3, 30, 8, 5), RunDecision::run()},
        {"Berlin, the day before the 25-hour day", "Europe/Berlin", BackupSchedule::daily(9, 0),
         utc(2024, 10, 26, 8, 0), utc(2024, 10, 26, 7, 5), notDue(utc(2024, 10, 27, 8, 0))},
        {"Berlin's skipped 02:30 is due at 03:00", "Europe/Berlin", BackupSchedule::daily(2, 30),
         utc(2024, 3, 31, 0, 50), utc(2024, 3, 30, 1, 35), notDue(utc(2024, 3, 31, 1, 0))},
        {"New York's 23-hour day, before 09:00", "America/New_York", BackupSchedule::daily(9, 0),
         utc(2024, 3, 10, 12, 30), utc(2024, 3, 9, 14, 5), notDue(utc(2024, 3, 10, 13, 0))},
        {"New York's 23-hour day, after 09:00", "America/New_York", BackupSchedule::daily(9, 0),
         utc(2024, 3, 10, 13, 10), utc(2024, 3, 9, 14, 5), RunDecision::run()},
        {"New York, the day before the 25-hour day", "America/New_York",
         BackupSchedule::daily(9, 0), utc(2024, 11, 2, 14, 0), utc(2024, 11, 2, 13, 5),
         notDue(utc(2024, 11, 3, 14, 0))},
        {"New York's repeated 01:30 runs once", "America/New_York", BackupSchedule::daily(1, 30),
         utc(2024, 11, 3, 5, 45), utc(2024, 11, 3, 5, 31), notDue(utc(2024, 11, 4, 6, 30))},
        {"no such time: never backed up", "Europe/Berlin", BackupSchedule::daily(25, 0),
         utc(2024, 6, 12, 7, 30), std::nullopt, RunDecision::run()},
        {"no such time: hourly, not on every check", "Europe/Berlin", BackupSchedule::daily(25, 0),
         utc(2024, 6, 12, 7, 30), utc(2024, 6, 12, 7, 20), notDue(utc(2024, 6, 12, 8, 20))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Scheduler s(c.zone, c.now);
        // Starts from the hourly request so the rest stays standard, then swaps in the case's
        // daily schedule.
        Request request = hourly(c.lastSuccess);
        request.schedule = c.schedule;
        EXPECT_EQ(s.scheduler.decide(request), c.expected);
    }
}

TEST(BackupSchedulerTest, NextRun) {
    // 08:05 UTC is 09:05 in Berlin on 30 March, just past the daily time.
    const Date now = utc(2024, 3, 30, 8, 5);
    Scheduler s("Europe/Berlin", now);
    const auto& scheduler = s.scheduler;
    EXPECT_EQ(scheduler.nextRun(BackupSchedule::manual(), now), std::nullopt);
    // With no last success an hourly schedule counts from now.
    EXPECT_EQ(scheduler.nextRun(BackupSchedule::hourly(), std::nullopt), now + 1h);
    EXPECT_EQ(scheduler.nextRun(BackupSchedule::hourly(), now - 10min), now + 50min);
    EXPECT_EQ(scheduler.nextRun(BackupSchedule::onDestinationConnect(), now - 10min), now + 50min);
    // A last success at the largest Date yields that Date rather than overflowing when the hour is
    // added.
    EXPECT_EQ(scheduler.nextRun(BackupSchedule::hourly(), Date::max()), Date::max());
    // The next 09:00 lies 23 hours ahead, across the change to summer time; the last success
    // does not matter.
    EXPECT_EQ(scheduler.nextRun(BackupSchedule::daily(9, 0), std::nullopt), utc(2024, 3, 31, 7, 0));
    // A last success 48 hours in the future does not move the next daily time.
    EXPECT_EQ(scheduler.nextRun(BackupSchedule::daily(9, 0), now + 48h), utc(2024, 3, 31, 7, 0));
    // Unlike `decide`, `nextRun` gives no time for an impossible daily time rather than falling
    // back to hourly.
    EXPECT_EQ(scheduler.nextRun(BackupSchedule::daily(24, 0), std::nullopt), std::nullopt);
}

} // namespace
} // namespace stowlark
