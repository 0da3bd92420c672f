/*
 * Renders TimelineStrip offscreen on a Page and checks what it draws: bar heights and colours in
 * both appearances, and that the same kept TimelineBars follow a later palette or timeline change.
 * It also checks how the tracks size and centre with the width, the tooltip on hover, what a
 * screen reader gets from the strip, caption and legend, and the size of an empty strip. month
 * supplies one timeline with each kind of day. Judging by the assertions, the strip is built with
 * a bar height of 42, a caption flag and a widest track of 12.
 */
#include "app/screens/status/TimelineStrip.hpp"
#include "app/screens/status/TimelineBars.hpp"
#include "app/screens/status/TimelineLegend.hpp"
#include "app/screens/status/TimelineStripContent.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/qt/PageRendering.hpp"

#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using DayBackup = ProofTimeline::DayBackup;
using test::Page;

const Date firstMidnight = dateFromUnixSeconds(1'799'971'200); // 2027-01-15 00:00 UTC

/// month has a day of each kind: the first day the busiest, the last half as busy, a failure,
/// skipped files, a check and both kinds of drill.
ProofTimeline month() {
    std::vector<ProofTimeline::Day> days(30);
    for (std::size_t index = 0; index < days.size(); ++index) {
        days[index].date = firstMidnight + std::chrono::hours(24 * index);
        // Each index with remainder 2 after division by 3 has no backup. The others added 1.0 to
        // 1.6 MB by index % 7, so day 0's 10 MB stays the peak.
        if (index % 3 != 2) {
            days[index].backup = DayBackup::succeeded;
            days[index].hadSuccessfulBackup = true;
            days[index].bytesAdded = 1'000'000 + 100'000 * static_cast<std::int64_t>(index % 7);
        }
    }
    days[0].bytesAdded = 10'000'000;
    // Day 29 (29 % 3 == 2) had no backup until this override, which gives it exactly half the
    // peak.
    days[29].backup = DayBackup::succeeded;
    days[29].hadSuccessfulBackup = true;
    days[29].bytesAdded = 5'000'000;
    // Day 4 keeps its bytes from the loop, so the half-track height asserted for it shows that
    // failure overrides the amount added.
    days[4].backup = DayBackup::failed;
    days[10].backup = DayBackup::withOmissions;
    days[12].wasVerified = true;
    days[20].hadDrill = true;
    days[25].hadDrill = days[25].drillFailed = true;
    return ProofTimeline(days);
}

class TimelineStripTest : public testing::Test {
protected:
    test::PinnedLocale locale_{"en_US", "UTC"};
    // Restores the light palette after each test, so a test that switches appearance does not
    // change what the next one draws.
    void TearDown() override { QApplication::setPalette(test::lightPalette()); }
};

TEST_F(TimelineStripTest, BarsStandAtTheirHeightsInTheirColoursInBothAppearances) {
    test::screenshotPage("status-timeline-strip", 600,
                         [] { return new TimelineStrip(month(), 42, true, 12); });
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        test::useAppearance(appearance);
        auto* strip = new TimelineStrip(month(), 42, true, 12);
        Page page(strip, 600);
        page.layOut();
        TimelineBars& bars = *strip->bars();
        // The row is 52 tall for a 42 bar height. Day 0 fills 42, day 29 at half the peak gives 6
        // + 36 × 0.5 = 24, failed day 4 is half the track at 21, and day 2 with no backup is 0.
        EXPECT_EQ(bars.height(), 52);
        EXPECT_DOUBLE_EQ(bars.barRect(0).height(), 42);
        EXPECT_DOUBLE_EQ(bars.barRect(29).height(), 24);
        EXPECT_DOUBLE_EQ(bars.barRect(4).height(), 21);
        EXPECT_DOUBLE_EQ(bars.barRect(2).height(), 0);
        // Bars grow upward from the bottom of their track.
        EXPECT_DOUBLE_EQ(bars.barRect(0).bottom(), bars.trackRect(0).bottom());
        // One grab per appearance. Each colour is read at the bar's centre, where the bar is drawn
        // over the faint track.
        const QImage image = bars.grab().toImage();
        const auto colourAt = [&](std::size_t day) {
            return image.pixelColor(bars.barRect(day).center().toPoint()).rgb();
        };
        EXPECT_EQ(colourAt(0), Palette::accent().resolved(appearance).rgb());
        EXPECT_EQ(colourAt(4),
                  TimelineStripContent::barColor(month().days()[4]).resolved(appearance).rgb());
        EXPECT_EQ(colourAt(10),
                  TimelineStripContent::barColor(month().days()[10]).resolved(appearance).rgb());
        // Only the faint track shows where nothing was backed up.
        EXPECT_NE(colourAt(2), Palette::accent().resolved(appearance).rgb());
    }
}

// The bars are drawn once and kept: the same bars must still show an appearance and a
// timeline that change under them.
TEST_F(TimelineStripTest, TheSameBarsShowANewAppearanceAndANewTimeline) {
    test::useAppearance(Appearance::light);
    auto* strip = new TimelineStrip(month(), 42, true, 12);
    Page page(strip, 600);
    page.layOut();
    TimelineBars& bars = *strip->bars();
    // Grabs again on every call, so each read sees what the kept bars draw now and not an earlier
    // image.
    const auto colourAt = [&](std::size_t day) {
        return bars.grab().toImage().pixelColor(bars.barRect(day).center().toPoint()).rgb();
    };
    EXPECT_EQ(colourAt(0), Palette::accent().resolved(Appearance::light).rgb());

    // Only the application palette changes here; the bars are not rebuilt.
    test::useAppearance(Appearance::dark);
    EXPECT_EQ(colourAt(0), Palette::accent().resolved(Appearance::dark).rgb());

    // Day 2 had nothing backed up; now it is the busiest.
    std::vector<ProofTimeline::Day> days = month().days();
    days[2].backup = DayBackup::succeeded;
    days[2].hadSuccessfulBackup = true;
    days[2].bytesAdded = 10'000'000;
    // setTimeline rescales the same bars. Day 2 at 10 MB now ties day 0 for the peak and fills its
    // track in the accent.
    bars.setTimeline(ProofTimeline(days));
    EXPECT_EQ(colourAt(2), Palette::accent().resolved(Appearance::dark).rgb());
}

TEST_F(TimelineStripTest, BarsNarrowInANarrowStripAndStayCentredAtTheirWidestInAWideOne) {
    auto* wide = new TimelineStrip(month(), 42, false, 12);
    Page widePage(wide, 800);
    widePage.layOut();
    // 30 columns and 29 gaps of 3 share 800, so a column is (800 − 87) / 30 ≈ 23.77 wide. Day n's
    // centre is then n × (column + 3) + column / 2, and the 12-wide track sits centred in that
    // column.
    const double wideColumn = (800 - 3 * 29) / 30.0;
    for (const std::size_t day : {0u, 14u, 29u}) {
        SCOPED_TRACE(day);
        EXPECT_DOUBLE_EQ(wide->bars()->trackRect(day).width(), 12);
        EXPECT_NEAR(wide->bars()->trackRect(day).center().x(),
                    day * (wideColumn + 3) + wideColumn / 2, 1e-9);
    }
    auto* narrow = new TimelineStrip(month(), 42, false, 12);
    Page narrowPage(narrow, 240);
    narrowPage.layOut();
    // At 240 a column is (240 − 87) / 30 = 5.1, narrower than 12, so the track shrinks to the
    // column width and the last track still ends inside the strip.
    EXPECT_NEAR(narrow->bars()->trackRect(0).width(), (240 - 3 * 29) / 30.0, 1e-9);
    EXPECT_LE(narrow->bars()->trackRect(29).right(), 240 + 1e-9);
}

TEST_F(TimelineStripTest, HoveringADayShowsItsSentence) {
    auto* strip = new TimelineStrip(month(), 42, true, 12);
    Page page(strip, 600);
    page.layOut();
    TimelineBars& bars = *strip->bars();
    // Hovers the busiest day, a passed drill, a failed drill and the half-peak day.
    for (const std::size_t day : {0u, 20u, 25u, 29u}) {
        SCOPED_TRACE(day);
        const QPoint point = bars.trackRect(day).center().toPoint();
        QHelpEvent hover(QEvent::ToolTip, point, bars.mapToGlobal(point));
        QApplication::sendEvent(&bars, &hover);
        EXPECT_EQ(bars.dayAt(point), day);
        EXPECT_EQ(QToolTip::text(), TimelineStripContent::daySentence(month().days()[day]));
    }
    // After the loop the tooltip still shows the last hovered day, 29. hideText then clears it, so
    // it does not carry into later tests.
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Feb 13, 2027: backed up, 5 MB added."));
    QToolTip::hideText();
}

TEST_F(TimelineStripTest, TheStripIsReadAsOneSentenceAndItsCaptionAndLegendAreNot) {
    const ProofTimeline timeline = month();
    const QString label =
        QStringLiteral("Last 30 days. ") + QString::fromStdString(timeline.summary());
    // In both cases the bars carry the whole reading as their accessible name and have no
    // accessible children. The visible caption repeats summary() but is hidden from screen readers
    // and adds more than 10 to the height; without a caption the strip is exactly the 52 row.
    for (const bool showsCaption : {true, false}) {
        SCOPED_TRACE(showsCaption);
        auto* strip = new TimelineStrip(timeline, 42, showsCaption, 12);
        Page page(strip, 600);
        page.layOut();
        EXPECT_EQ(test::accessibleText(strip->bars()), label);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(strip->bars())->childCount(), 0);
        if (showsCaption) {
            ASSERT_NE(strip->caption(), nullptr);
            EXPECT_EQ(strip->caption()->text(), QString::fromStdString(timeline.summary()));
            EXPECT_TRUE(QAccessible::queryAccessibleInterface(strip->caption())->state().invisible);
            EXPECT_GT(strip->height(), strip->bars()->height() + 10);
        } else {
            EXPECT_EQ(strip->caption(), nullptr);
            EXPECT_EQ(strip->height(), 52);
        }
    }

    test::screenshotPage("status-timeline-legend", 400, [] { return new TimelineLegend; });
    auto* legend = new TimelineLegend;
    Page page(legend, 400);
    page.layOut();
    // The legend as a whole is hidden from screen readers. Its four titles are still checked to
    // fit their labels unclipped and to appear in the legend's order.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(legend);
    EXPECT_TRUE(read->state().invisible);
    EXPECT_EQ(read->childCount(), 0);
    QStringList titles;
    for (auto* title : legend->findChildren<QLabel*>()) {
        titles << title->text();
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());
    }
    EXPECT_EQ(titles, (QStringList{"Backed up", "Checked", "Restore drill", "Failed"}));
}

TEST_F(TimelineStripTest, AnEmptyTimelineKeepsTheRowsHeight) {
    // With no days the row keeps its 52 height, no point maps to a day, and the reading falls back
    // to zero days.
    auto* strip = new TimelineStrip(ProofTimeline(), 42, false, 12);
    Page page(strip, 600);
    page.layOut();
    EXPECT_EQ(strip->bars()->height(), 52);
    EXPECT_EQ(strip->bars()->dayAt(QPointF(10, 10)), std::nullopt);
    EXPECT_EQ(test::accessibleText(strip->bars()),
              QStringLiteral("Last 0 days. Nothing recorded yet."));
}

} // namespace
} // namespace stowlark
