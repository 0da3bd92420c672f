/*
 * Checks the pure rules of TimelineStripContent on hand-built ProofTimeline days: how tall and
 * what colour a day's bar is, which marker a day gets, the one-sentence reading of a day and of
 * the whole strip, and the legend's entries. The helpers day and checkedDay fill in Day values
 * directly, so each rule runs without a backup. thirtyDays and the single-day cases give
 * dayBarHeight the timeline whose busiest day sets the scale. The sentence tests hold an en_US
 * locale and a fixed zone, so dates and sizes can be compared as literal text.
 */
#include "app/screens/status/TimelineStripContent.hpp"

#include "app/screens/kit/HealthTint.hpp"
#include "tests/support/PinnedLocale.hpp"

#include <gmock/gmock.h>
#include <set>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using DayBackup = ProofTimeline::DayBackup;
using Day = ProofTimeline::Day;

const Date firstMidnight = dateFromUnixSeconds(1'799'971'200); // 2027-01-15 00:00 UTC

// Builds a day with no check or drill. hadSuccessfulBackup follows the outcome: it is true for
// succeeded and for withOmissions, so a day with skipped files counts as backed up and a failed or
// empty day does not.
Day day(int index, DayBackup backup = DayBackup::none, std::int64_t bytesAdded = 0) {
    Day made;
    made.date = firstMidnight + std::chrono::hours(24 * index);
    made.backup = backup;
    made.bytesAdded = bytesAdded;
    made.hadSuccessfulBackup = backup == DayBackup::succeeded || backup == DayBackup::withOmissions;
    return made;
}

// Adds checks and drills to a day by writing each flag together with its matching count (0 or 1),
// so code that reads either the flags or the counts sees the same day.
Day checkedDay(Day made, bool verified, bool drill, bool drillFailed,
               bool drillInconclusive = false) {
    made.wasVerified = verified;
    made.hadDrill = drill;
    made.drillFailed = drillFailed;
    made.drills = drill ? 1 : 0;
    made.drillsFailed = drillFailed ? 1 : 0;
    made.drillsInconclusive = drillInconclusive ? 1 : 0;
    return made;
}

/// thirtyDays has backups on its first day (10 MB) and its last (5 MB) only.
ProofTimeline thirtyDays() {
    std::vector<Day> days;
    for (int index = 0; index < 30; ++index) {
        days.push_back(day(index));
    }
    // The first and last days are replaced after the loop. This makes 10 MB the peak that
    // dayBarHeight scales against, and makes 5 MB exactly half of it.
    days.front() = day(0, DayBackup::succeeded, 10'000'000);
    days.back() = day(29, DayBackup::succeeded, 5'000'000);
    return ProofTimeline(days);
}

// The expected heights fit a 6-point floor plus the day's share of the rest. With a 42 track, 5 MB
// of a 10 MB peak gives 6 + 36 × 0.5 = 24, 2.5 MB gives 6 + 36 × 0.25 = 15, and a 20 track gives 6
// + 14 × 0.5 = 13. A failed day is 42 / 2 = 21 whatever it added, and a day with no backup is 0.
TEST(TimelineStripContentTest, BarsRiseBySharesOfTheBusiestDayAndFailuresStandHalfTall) {
    const ProofTimeline timeline = thirtyDays();
    // nothingNew's busiest day added 0 bytes, so its peak is zero; that day still gets the 6-point
    // floor.
    const ProofTimeline nothingNew({day(0, DayBackup::succeeded, 0), day(1)});
    struct Case {
        const char* label;
        const ProofTimeline& timeline;
        Day day;
        double barHeight;
        double height;
    } cases[] = {
        {"the busiest day fills the track", timeline, timeline.days()[0], 42, 42},
        {"half the peak", timeline, timeline.days()[29], 42, 24},
        {"a day without a backup shows only its track", timeline, timeline.days()[5], 42, 0},
        {"a failed day is half the track whatever it added", timeline,
         day(3, DayBackup::failed, 10'000'000), 42, 21},
        {"skipped files rise like a success", timeline, day(4, DayBackup::withOmissions, 2'500'000),
         42, 15},
        {"nothing new still shows", timeline, day(6, DayBackup::succeeded, 0), 42, 6},
        {"a peak of nothing", nothingNew, nothingNew.days()[0], 42, 6},
        {"more than the peak is clamped", timeline, day(7, DayBackup::succeeded, 40'000'000), 42,
         42},
        {"a negative amount counts as nothing", timeline, day(8, DayBackup::succeeded, -5), 42, 6},
        {"another track height", timeline, timeline.days()[29], 20, 13},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_DOUBLE_EQ(
            TimelineStripContent::dayBarHeight(test.timeline, test.day, test.barHeight),
            test.height);
    }
}

// Each outcome has its own colour: no backup is transparent in both appearances, success is the
// accent, skipped files are amber and a failure is red.
TEST(TimelineStripContentTest, BarColoursFollowHowTheDaysBackupWent) {
    const AdaptiveColor clear{QColor(Qt::transparent), QColor(Qt::transparent)};
    EXPECT_EQ(TimelineStripContent::barColor(day(0)), clear);
    EXPECT_EQ(TimelineStripContent::barColor(day(0, DayBackup::succeeded)), Palette::accent());
    const AdaptiveColor amber{QColor::fromRgbF(0.68f, 0.48f, 0.02f),
                              QColor::fromRgbF(0.98f, 0.78f, 0.30f)};
    const AdaptiveColor red{QColor::fromRgbF(0.78f, 0.16f, 0.16f),
                            QColor::fromRgbF(1.0f, 0.45f, 0.44f)};
    // Amber and red are compared through rgb(), which ignores alpha and keeps 8 bits per channel,
    // so these float-built values only need to round to the same colour.
    EXPECT_EQ(TimelineStripContent::barColor(day(0, DayBackup::withOmissions)).light.rgb(),
              amber.light.rgb());
    EXPECT_EQ(TimelineStripContent::barColor(day(0, DayBackup::withOmissions)).dark.rgb(),
              amber.dark.rgb());
    EXPECT_EQ(TimelineStripContent::barColor(day(0, DayBackup::failed)).light.rgb(),
              red.light.rgb());
    EXPECT_EQ(TimelineStripContent::barColor(day(0, DayBackup::failed)).dark.rgb(), red.dark.rgb());
}

// A day carries one marker, and the cases fix the order of precedence: a failed drill, then a
// passed drill, then a check, then a plain hairline-coloured dot with no symbol.
TEST(TimelineStripContentTest, TheWeightiestEventOfTheDayMarksIt) {
    // A check alone is drawn in the accent at 0.65 alpha in both appearances, fainter than the
    // full accent of a passed drill.
    const AdaptiveColor fadedAccent{withAlpha(Palette::accent().light, 0.65),
                                    withAlpha(Palette::accent().dark, 0.65)};
    struct Case {
        const char* label;
        bool verified, drill, drillFailed;
        TimelineMarker marker;
    } cases[] = {
        {"a failed drill",
         true,
         true,
         true,
         {QStringLiteral("xmark.diamond.fill"), tint(HealthState::failed)}},
        {"a passed drill outranks the check",
         true,
         true,
         false,
         {QStringLiteral("diamond.fill"), Palette::accent()}},
        {"a check", true, false, false, {QStringLiteral("checkmark.seal.fill"), fadedAccent}},
        {"nothing: the dot", false, false, false, {QString(), Palette::hairline()}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(TimelineStripContent::marker(checkedDay(
                      day(0, DayBackup::succeeded), test.verified, test.drill, test.drillFailed)),
                  test.marker);
    }
}

// When a day was both checked and drilled, only the drill is told; the check sentence appears only
// without a drill. A drill with an inconclusive count reads as inconclusive even though
// drillFailed is false, and zero bytes still reads as an amount, 0 KB.
TEST(TimelineStripContentTest, EachDayReadsAsOneSentence) {
    const test::PinnedLocale locale("en_US", "UTC");
    struct Case {
        const char* label;
        Day day;
        QString sentence;
    } cases[] = {
        {"nothing at all", day(0), QStringLiteral("Jan 15, 2027: no backup.")},
        {"backed up", day(1, DayBackup::succeeded, 5'000'000),
         QStringLiteral("Jan 16, 2027: backed up, 5 MB added.")},
        {"skipped files", day(2, DayBackup::withOmissions, 5'000'000),
         QStringLiteral("Jan 17, 2027: backed up, but some files were skipped.")},
        {"failed", day(3, DayBackup::failed, 5'000'000),
         QStringLiteral("Jan 18, 2027: the backup failed.")},
        {"backed up, checked and drilled: only the drill is told",
         checkedDay(day(4, DayBackup::succeeded, 0), true, true, false),
         QStringLiteral("Jan 19, 2027: backed up, 0 KB added. A restore drill passed.")},
        {"no backup but a failed drill", checkedDay(day(5), false, true, true),
         QStringLiteral("Jan 20, 2027: no backup. A restore drill did not pass.")},
        {"a drill that compared nothing neither passed nor failed",
         checkedDay(day(7), true, true, false, true),
         QStringLiteral("Jan 22, 2027: no backup. A restore drill was inconclusive.")},
        {"checked", checkedDay(day(6, DayBackup::failed), true, false, false),
         QStringLiteral("Jan 21, 2027: the backup failed. The backup was checked.")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(TimelineStripContent::daySentence(test.day), test.sentence);
    }
}

// Builds 30 days back from now with empty inputs, then requires 30 distinct sentences. This shows
// that the short day when the clocks go forward neither merges two dates nor skips one. days[23]
// is that day itself, six days before the last.
TEST(TimelineStripContentTest, DaysAcrossAClockChangeAreEachTheirOwnLocalDate) {
    const test::PinnedLocale locale("en_US", "America/New_York");
    const Calendar calendar("America/New_York");
    // Noon on 20 March 2027 in New York; the clocks went forward on 14 March.
    const Date now = dateFromUnixSeconds(1'805'558'400);
    const ProofTimeline timeline = ProofTimeline::build({}, {}, {}, 30, calendar, now);
    ASSERT_EQ(timeline.days().size(), 30u);
    std::set<QString> sentences;
    for (const Day& each : timeline.days()) {
        sentences.insert(TimelineStripContent::daySentence(each));
    }
    EXPECT_EQ(sentences.size(), 30u);
    EXPECT_EQ(TimelineStripContent::daySentence(timeline.days().front()),
              QStringLiteral("Feb 19, 2027: no backup."));
    EXPECT_EQ(TimelineStripContent::daySentence(timeline.days()[23]),
              QStringLiteral("Mar 14, 2027: no backup."));
    EXPECT_EQ(TimelineStripContent::daySentence(timeline.days().back()),
              QStringLiteral("Mar 20, 2027: no backup."));
}

// An empty timeline counts 0 days and uses a fixed nothing-recorded summary. Otherwise the label
// is the day count followed by the timeline's own summary(), so the test checks the joining and
// not the summary's wording.
TEST(TimelineStripContentTest, TheStripReadsAsTheNumberOfDaysAndTheSummary) {
    EXPECT_EQ(TimelineStripContent::accessibleLabel(ProofTimeline()),
              QStringLiteral("Last 0 days. Nothing recorded yet."));
    const ProofTimeline timeline = thirtyDays();
    EXPECT_EQ(TimelineStripContent::accessibleLabel(timeline),
              QStringLiteral("Last 30 days. ") + QString::fromStdString(timeline.summary()));
}

// The check and drill entries are compared with what marker() gives a checked or drilled day, so
// the legend cannot show a symbol or colour the strip does not draw. The backed-up and failed
// entries use a filled square in the bar colours.
TEST(TimelineStripContentTest, TheLegendExplainsColoursAndMarkersInItsOrder) {
    const auto entries = TimelineStripContent::legendEntries();
    ASSERT_EQ(entries.size(), 4u);
    const TimelineMarker check =
        TimelineStripContent::marker(checkedDay(day(0), true, false, false));
    const TimelineMarker drill =
        TimelineStripContent::marker(checkedDay(day(0), false, true, false));
    EXPECT_EQ(entries[0], (TimelineLegendEntry{QStringLiteral("square.fill"), Palette::accent(),
                                               QStringLiteral("Backed up")}));
    EXPECT_EQ(entries[1],
              (TimelineLegendEntry{check.symbol, check.colour, QStringLiteral("Checked")}));
    EXPECT_EQ(entries[2],
              (TimelineLegendEntry{drill.symbol, drill.colour, QStringLiteral("Restore drill")}));
    EXPECT_EQ(entries[3],
              (TimelineLegendEntry{QStringLiteral("square.fill"),
                                   TimelineStripContent::barColor(day(0, DayBackup::failed)),
                                   QStringLiteral("Failed")}));
}

} // namespace
} // namespace stowlark
