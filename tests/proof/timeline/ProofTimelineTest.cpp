/*
 * Exercises ProofTimeline::build, which sorts backup runs, integrity checks and restore drills
 * into one Day per local calendar day, ending with the day that holds now. It also exercises the
 * readings taken from those days: summary, currentStreak and peakBytesAdded. The helpers make
 * records for one repository, and build fixes a UTC calendar, a 30-day window and now at noon on
 * 2024-03-15, so expected dates count back from there. The later cases pass their own calendar and
 * now to show that day boundaries follow the local zone across clock changes.
 */
#include "proof/timeline/ProofTimeline.hpp"

#include "tests/support/HistoryBuilder.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using test::HistoryBuilder;
using DayBackup = ProofTimeline::DayBackup;

// Twenty-four hours is one calendar day only in UTC; the zone tests spell out their instants with
// utc() instead.
constexpr auto day = 24h;
const RepositoryID repository = RepositoryID::random();
const Calendar utcCalendar("UTC");
// 2024-03-15T12:00:00Z
const Date now = dateFromUnixSeconds(1'710'504'000);
// Midnight UTC of now's day: 1'710'504'000 - 1'710'460'800 = 43'200 s, which is 12 hours.
const Date today = dateFromUnixSeconds(1'710'460'800);

// value() throws on text that does not parse, which fails the test rather than yielding a date.
Date utc(const char* text) {
    return parseInternetDateTime(text, false).value();
}

// A backup run that started ten minutes before it finished, so both ends fall on the same day
// unless finishedAt is within ten minutes after midnight.
RunRecord backup(Date finishedAt, RunOutcome outcome = RunOutcome::succeeded,
                 std::int64_t bytesAdded = 100) {
    auto run =
        HistoryBuilder::run(repository, RunKind::backup, outcome, finishedAt - 10min, finishedAt);
    run.bytesAdded = bytesAdded;
    return run;
}

VerificationRecord check(Date finishedAt, bool passed = true) {
    return HistoryBuilder::check(repository, RunKind::structureCheck, finishedAt, passed);
}

DrillRecord drill(Date finishedAt, bool passed = true) {
    return HistoryBuilder::drill(repository, finishedAt, passed);
}

// inconclusiveDrill is a restore test that compared nothing, as one of a backup kept for
// restoring does.
DrillRecord inconclusiveDrill(Date finishedAt) {
    auto made = HistoryBuilder::drill(repository, finishedAt, false);
    made.filesTested = 0;
    made.filesMatched = 0;
    made.filesMismatched = 0;
    return made;
}

// Every test that uses this helper gets days counted in UTC back from the fixed now.
ProofTimeline build(const std::vector<RunRecord>& runs,
                    const std::vector<VerificationRecord>& checks = {},
                    const std::vector<DrillRecord>& drills = {}, std::int64_t dayCount = 30) {
    return ProofTimeline::build(runs, checks, drills, dayCount, utcCalendar, now);
}

// day is the entry offset days before today.
const ProofTimeline::Day& dayBefore(const ProofTimeline& timeline, std::size_t offset) {
    // Days are kept oldest first, so offset 0 is the last entry, which is today; offset must be
    // below the day count.
    return timeline.days()[timeline.days().size() - 1 - offset];
}

// Both counts give no days at all, even with records at now, and every reading falls back to its
// empty value.
TEST(ProofTimelineTest, NoDaysForACountBelowOne) {
    for (const auto count : {0, -5}) {
        SCOPED_TRACE(count);
        const auto timeline = build({backup(now)}, {check(now)}, {drill(now)}, count);
        EXPECT_TRUE(timeline.days().empty());
        EXPECT_EQ(timeline.summary(), "Nothing recorded yet.");
        EXPECT_EQ(timeline.currentStreak(), 0);
        EXPECT_EQ(timeline.peakBytesAdded(), 0);
    }
}

// Records 40 days and 31 days back, and those dated after today, all fall outside the window. With
// 30 days the first day is today - 29 days, so every day stays equal to a default Day with only
// its date set.
TEST(ProofTimelineTest, OneFreshDayPerCalendarDayEndingToday) {
    const auto timeline = build({backup(now - 40 * day), backup(now + day)},
                                {check(now - 31 * day)}, {drill(today + day)});
    ASSERT_EQ(timeline.days().size(), 30u);
    EXPECT_EQ(timeline.days().front().date, today - 29 * day);
    EXPECT_EQ(timeline.days().back().date, today);
    for (std::size_t i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(timeline.days()[i], (ProofTimeline::Day{.date = today - (29 - i) * day}));
        EXPECT_FALSE(timeline.days()[i].didSomething());
        EXPECT_EQ(timeline.days()[i].id(), timeline.days()[i].date);
    }
    EXPECT_EQ(timeline.summary(), "No backups in the last 30 days.");
    // The count is not made singular, so a one-day window reads "1 of the last 1 days".
    EXPECT_EQ(build({backup(now)}, {}, {}, 1).summary(), "Backed up on 1 of the last 1 days.");
}

// A day's backup mark is its worst outcome, whatever the order: failed outranks withOmissions,
// which outranks succeeded. bytesAdded is the largest among the successful runs alone, so a failed
// 900 leaves 10. Canceled and interrupted runs set nothing, and they do not clear a failure.
TEST(ProofTimelineTest, ADayKeepsItsWorstBackupAndLargestAddition) {
    struct Case {
        const char* label;
        std::vector<std::pair<RunOutcome, std::int64_t>> runs;
        DayBackup backup;
        bool hadSuccessfulBackup;
        std::int64_t bytesAdded;
    } cases[] = {
        {"none", {}, DayBackup::none, false, 0},
        {"two successes add the larger",
         {{RunOutcome::succeeded, 500}, {RunOutcome::succeeded, 300}},
         DayBackup::succeeded,
         true,
         500},
        {"omissions after success",
         {{RunOutcome::succeeded, 10}, {RunOutcome::succeededWithOmissions, 20}},
         DayBackup::withOmissions,
         true,
         20},
        {"success after omissions",
         {{RunOutcome::succeededWithOmissions, 20}, {RunOutcome::succeeded, 10}},
         DayBackup::withOmissions,
         true,
         20},
        {"failure before success",
         {{RunOutcome::failed, 900}, {RunOutcome::succeeded, 10}},
         DayBackup::failed,
         true,
         10},
        {"success before failure",
         {{RunOutcome::succeeded, 10}, {RunOutcome::failed, 900}},
         DayBackup::failed,
         true,
         10},
        {"canceled only", {{RunOutcome::canceled, 900}}, DayBackup::none, false, 0},
        // A backup the program did not live to end neither marks a day nor clears its mark.
        {"interrupted only", {{RunOutcome::interrupted, 900}}, DayBackup::none, false, 0},
        {"interrupted after a failure",
         {{RunOutcome::failed, 0}, {RunOutcome::interrupted, 900}},
         DayBackup::failed,
         false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<RunRecord> runs;
        // Runs one hour apart from 01:00 keep every run on today, in the listed order.
        auto finished = today + 1h;
        for (const auto& [outcome, bytes] : c.runs) {
            runs.push_back(backup(finished, outcome, bytes));
            finished += 1h;
        }
        const auto timeline = build(runs);
        const auto& day = timeline.days().back();
        EXPECT_EQ(day.backup, c.backup);
        EXPECT_EQ(day.hadSuccessfulBackup, c.hadSuccessfulBackup);
        EXPECT_EQ(day.bytesAdded, c.bytesAdded);
        // With no checks or drills, whether a day did something follows from its backup mark
        // alone.
        EXPECT_EQ(day.didSomething(), c.backup != DayBackup::none);
    }
}

// Only runs of the backup kind mark a day, so failed check, drill and restore runs leave today
// equal to an empty Day. A failed check is neither counted nor marks the day as verified. Every
// drill is counted, with failures counted apart.
TEST(ProofTimelineTest, OnlyBackupRunsPassedChecksAndAllDrillsCount) {
    std::vector<RunRecord> runs;
    for (const auto kind :
         {RunKind::structureCheck, RunKind::dataCheck, RunKind::restoreDrill, RunKind::restore}) {
        runs.push_back(
            HistoryBuilder::run(repository, kind, RunOutcome::failed, today + 1h, today + 2h));
    }
    const auto timeline = build(runs, {check(today + 3h, false)},
                                {drill(now - day), drill(now - day, false), drill(now - day)});
    const auto& last = timeline.days().back();
    EXPECT_EQ(last, (ProofTimeline::Day{.date = today}));
    EXPECT_FALSE(last.didSomething());
    const auto& yesterday = dayBefore(timeline, 1);
    EXPECT_TRUE(yesterday.hadDrill);
    EXPECT_TRUE(yesterday.drillFailed);
    EXPECT_EQ(yesterday.drills, 3);
    EXPECT_EQ(yesterday.drillsFailed, 1);
    EXPECT_TRUE(yesterday.didSomething());
    EXPECT_FALSE(yesterday.wasVerified);

    // Two checks passed and one failed, so the count is 2; now - 1h is still today at 11:00.
    const auto checked = build({}, {check(now), check(now - 1h), check(now, false)});
    EXPECT_TRUE(checked.days().back().wasVerified);
    EXPECT_EQ(checked.days().back().checks, 2);
}

// The summary always opens with the number of days that had a successful backup. The failed-days,
// checks and drills clauses appear only when their count is above zero, with a singular word for
// 1. Drills add a parenthesis splitting "did not pass" from "inconclusive". A day with both a
// success and a failure is counted in both clauses.
TEST(ProofTimelineTest, SummaryNamesEachKindOfDay) {
    struct Case {
        const char* label;
        std::vector<RunRecord> runs;
        std::vector<VerificationRecord> checks;
        std::vector<DrillRecord> drills;
        const char* summary;
    } cases[] = {
        {"drills only, all failed",
         {},
         {},
         {drill(now, false), drill(now - day, false), drill(now - 2 * day, false)},
         "Backed up on 0 of the last 30 days, 3 restore drills (3 did not pass)."},
        {"an inconclusive drill neither passed nor failed",
         {},
         {},
         {drill(now), inconclusiveDrill(now - day)},
         "Backed up on 0 of the last 30 days, 2 restore drills (1 inconclusive)."},
        {"failed and inconclusive drills told apart",
         {},
         {},
         {drill(now, false), inconclusiveDrill(now - day), inconclusiveDrill(now - 2 * day)},
         "Backed up on 0 of the last 30 days, 3 restore drills (1 did not pass, 2 "
         "inconclusive)."},
        {"one of each",
         {backup(now), backup(now - day, RunOutcome::failed)},
         {check(now)},
         {drill(now)},
         "Backed up on 1 of the last 30 days, failed on 1 day, checked 1 time, 1 restore drill."},
        {"a failed and successful day counts twice",
         {backup(now), backup(now - 1h, RunOutcome::failed)},
         {},
         {},
         "Backed up on 1 of the last 30 days, failed on 1 day."},
        {"failures only",
         {backup(now, RunOutcome::failed)},
         {},
         {},
         "Backed up on 0 of the last 30 days, failed on 1 day."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(build(c.runs, c.checks, c.drills).summary(), c.summary);
    }
}

// Thirty daily backups at 02:00, with offsets 3 and 17 failed, give 28 backed-up days and 2 failed
// ones. Checks at offsets 0, 6, 12, 18 and 24 all fall inside the window.
TEST(ProofTimelineTest, SummaryOfAFullMonth) {
    std::vector<RunRecord> runs;
    for (int offset = 0; offset < 30; ++offset) {
        const auto outcome =
            offset == 3 || offset == 17 ? RunOutcome::failed : RunOutcome::succeeded;
        runs.push_back(backup(today + 2h - offset * day, outcome));
    }
    std::vector<VerificationRecord> checks;
    for (int offset = 0; offset < 5; ++offset) {
        checks.push_back(check(today + 3h - 6 * offset * day));
    }
    const auto timeline = build(runs, checks, {drill(now - 4 * day), drill(now - 12 * day, false)});
    EXPECT_EQ(timeline.summary(), "Backed up on 28 of the last 30 days, failed on 2 days, "
                                  "checked 5 times, 2 restore drills (1 did not pass).");
    // Offsets 0, 1 and 2 succeeded and offset 3 failed, so the streak stops at 3.
    EXPECT_EQ(timeline.currentStreak(), 3);
}

// The streak counts consecutive days with a successful backup, back from today. Today is passed
// over while it has no backup mark (nothing yet, or only a cancel), but a failed-only today ends
// the streak at 0. A day with both a failure and a success keeps it going, and the count never
// exceeds the window, so 40 daily backups give 30.
TEST(ProofTimelineTest, StreakCountsBackFromTheNewestDayWithABackup) {
    struct Case {
        const char* label;
        std::vector<RunRecord> runs;
        std::int64_t streak;
    } cases[] = {
        {"nothing", {}, 0},
        {"no backup yet today", {backup(now - day), backup(now - 2 * day)}, 2},
        {"canceled today is no outcome yet",
         {backup(now, RunOutcome::canceled), backup(now - day), backup(now - 2 * day)},
         2},
        {"a canceled day before ends it",
         {backup(now), backup(now - day, RunOutcome::canceled), backup(now - 2 * day)},
         1},
        {"a failure today ends it",
         {backup(now, RunOutcome::failed), backup(now - day), backup(now - 2 * day)},
         0},
        {"a failure beside a success does not",
         {backup(now), backup(now - 1h, RunOutcome::failed), backup(now - day)},
         2},
        {"a gap ends it", {backup(now), backup(now - 2 * day)}, 1},
        {"omissions count",
         {backup(now, RunOutcome::succeededWithOmissions), backup(now - day)},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(build(c.runs).currentStreak(), c.streak);
    }
    std::vector<RunRecord> every;
    for (int offset = 0; offset < 40; ++offset) {
        every.push_back(backup(now - offset * day));
    }
    EXPECT_EQ(build(every).currentStreak(), 30);
}

// bytesAdded comes only from successful runs, so the failed 9'000'000 does not count. The second
// check builds days directly and shows that the peak is their plain maximum, even when negative.
TEST(ProofTimelineTest, PeakIsTheLargestDailyAddition) {
    const auto timeline = build({backup(now, RunOutcome::succeeded, 700),
                                 backup(now - day, RunOutcome::succeeded, 2'000'000),
                                 backup(now - 2 * day, RunOutcome::failed, 9'000'000)});
    EXPECT_EQ(timeline.peakBytesAdded(), 2'000'000);
    EXPECT_EQ(ProofTimeline({ProofTimeline::Day{.date = today, .bytesAdded = -4}}).peakBytesAdded(),
              -4);
}

// A run that started at 23:30 yesterday and finished at 00:05 today belongs to today only.
TEST(ProofTimelineTest, ARunCountsOnTheDayItFinished) {
    auto lateNight = backup(today + 5min);
    lateNight.startedAt = today - 30min;
    const auto timeline = build({lateNight});
    EXPECT_TRUE(timeline.days().back().hadSuccessfulBackup);
    EXPECT_FALSE(dayBefore(timeline, 1).didSomething());
}

// A window over the night clocks moved forward in Berlin (2024-03-31, a 23-hour day): days are
// local calendar days and a run belongs to the local day it finished on.
TEST(ProofTimelineTest, DaysFollowTheLocalCalendarAcrossAClockChange) {
    // Day dates are the UTC instants of local midnights: 23:00Z under CET, and 22:00Z from April
    // 1st on. Each run below is placed by its local finishing time. The streak is 3 because today
    // (April 2nd) is empty and skipped, then April 1st, March 31st and March 30th each had a
    // success.
    const Calendar berlin("Europe/Berlin");
    const auto timeline = ProofTimeline::build(
        {
            backup(utc("2024-03-30T22:30:00Z"), RunOutcome::succeeded, 1), // 23:30 on the 30th
            backup(utc("2024-03-30T23:30:00Z"), RunOutcome::succeeded, 2), // 00:30 on the 31st
            backup(utc("2024-03-31T21:59:59Z"), RunOutcome::failed),       // 23:59:59 on the 31st
            backup(utc("2024-03-31T23:50:00Z"), RunOutcome::succeeded, 3), // 01:50 on April 1st
        },
        {check(utc("2024-03-31T22:00:00Z"))}, {}, 5, berlin, utc("2024-04-02T10:00:00Z"));
    std::vector<Date> dates;
    for (const auto& day : timeline.days()) {
        dates.push_back(day.date);
    }
    EXPECT_EQ(dates, (std::vector{utc("2024-03-28T23:00:00Z"), utc("2024-03-29T23:00:00Z"),
                                  utc("2024-03-30T23:00:00Z"), utc("2024-03-31T22:00:00Z"),
                                  utc("2024-04-01T22:00:00Z")}));
    const auto& days = timeline.days();
    EXPECT_EQ(days[1].bytesAdded, 1);
    EXPECT_EQ(days[2].bytesAdded, 2);
    EXPECT_EQ(days[2].backup, DayBackup::failed);
    EXPECT_EQ(days[3].bytesAdded, 3);
    EXPECT_EQ(days[3].checks, 1);
    EXPECT_EQ(timeline.currentStreak(), 3);
}

// Clocks went back on October 27th, so that day runs from 22:00Z on the 26th to 23:00Z on the
// 27th. A run at 22:59:59Z still belongs to it, and the 28th is left empty.
TEST(ProofTimelineTest, TheDayClocksGoBackLasts25Hours) {
    const Calendar berlin("Europe/Berlin");
    const auto timeline = ProofTimeline::build(
        {backup(utc("2024-10-26T22:00:00Z")), backup(utc("2024-10-27T22:59:59Z"))}, {}, {}, 2,
        berlin, utc("2024-10-28T12:00:00Z"));
    ASSERT_EQ(timeline.days().size(), 2u);
    EXPECT_EQ(timeline.days()[0].date, utc("2024-10-26T22:00:00Z"));
    EXPECT_EQ(timeline.days()[1].date, utc("2024-10-27T23:00:00Z"));
    EXPECT_TRUE(timeline.days()[0].hadSuccessfulBackup);
    EXPECT_FALSE(timeline.days()[1].didSomething());
}

// Where clocks skipped midnight (São Paulo, 2018-11-04), that day starts at 01:00. The days
// before it still start at their own midnight, so their runs are found.
TEST(ProofTimelineTest, ADayAfterASkippedMidnightDoesNotHideTheDaysBefore) {
    // Both days start at 03:00Z: midnight at UTC-3 on the 3rd, and 01:00 at UTC-2 on the 4th. The
    // run at 03:30Z lands on the 3rd, so the streak covers both days.
    const Calendar saoPaulo("America/Sao_Paulo");
    const auto timeline = ProofTimeline::build(
        {backup(utc("2018-11-03T03:30:00Z")), backup(utc("2018-11-04T14:00:00Z"))}, {}, {}, 3,
        saoPaulo, utc("2018-11-04T14:00:00Z"));
    ASSERT_EQ(timeline.days().size(), 3u);
    EXPECT_EQ(timeline.days()[1].date, utc("2018-11-03T03:00:00Z"));
    EXPECT_EQ(timeline.days()[2].date, utc("2018-11-04T03:00:00Z"));
    EXPECT_TRUE(timeline.days()[1].hadSuccessfulBackup);
    EXPECT_EQ(timeline.currentStreak(), 2);
}

// Every quarter of an hour across a clock change, in zones where it moves forward, moves back,
// skips midnight and repeats midnight: a run lands on the day that starts where the calendar
// says the run's day starts, and on no other.
TEST(ProofTimelineTest, EachRunLandsOnTheDayItsCalendarDayStarts) {
    // For every quarter-hour over four days, a single backup must mark exactly the day whose date
    // equals calendar.startOfDay of that moment. It marks none when that start lies before the
    // three-day window's first day.
    struct Case {
        const char* zone;
        const char* now;
    } cases[] = {
        {"Europe/Berlin", "2024-04-01T10:00:00Z"},
        {"Europe/Berlin", "2024-10-28T10:00:00Z"},
        {"America/Sao_Paulo", "2018-11-05T14:00:00Z"},
        {"America/Havana", "2024-11-04T17:00:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const Calendar calendar(c.zone);
        const Date end = utc(c.now);
        for (Date moment = end - 4 * day; moment <= end; moment += 15min) {
            SCOPED_TRACE(formatInternetDateTime(moment));
            const auto timeline = ProofTimeline::build({backup(moment)}, {}, {}, 3, calendar, end);
            const Date start = calendar.startOfDay(moment);
            int found = 0;
            for (const auto& d : timeline.days()) {
                EXPECT_EQ(d.hadSuccessfulBackup, d.date == start);
                found += d.hadSuccessfulBackup ? 1 : 0;
            }
            EXPECT_EQ(found, start >= timeline.days().front().date ? 1 : 0);
        }
    }
}

} // namespace
} // namespace stowlark
