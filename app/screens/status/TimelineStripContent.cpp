/*
 * Maps proof timeline days to what the strip draws and reads: bar height scaled against the
 * timeline's busiest day, bar colour by backup outcome, marker by drill and check, and the tooltip
 * sentence. TimelineBars calls dayBarHeight, barColor and marker while painting, daySentence for
 * tooltips and accessibleLabel for the row. TimelineLegend takes legendEntries. Each function
 * depends only on its arguments.
 */
#include "app/screens/status/TimelineStripContent.hpp"

#include "app/screens/kit/HealthTint.hpp"
#include "orchestration/progress/ProgressFormatter.hpp"
#include "setup/documents/DocumentDates.hpp"

#include <algorithm>
#include <cmath>

namespace stowlark {

namespace {

using DayBackup = ProofTimeline::DayBackup;

// The strip's amber and red are the attention and failed colours of the health states.
const AdaptiveColor& amber() {
    return tint(HealthState::attention);
}

const AdaptiveColor& red() {
    return tint(HealthState::failed);
}

// The check marker's colour is the accent at 65% alpha, in both the light and the dark variant.
AdaptiveColor fadedAccent() {
    return {withAlpha(Palette::accent().light, 0.65), withAlpha(Palette::accent().dark, 0.65)};
}

// The smallest height of a backed-up day keeps a day that added nothing visible.
constexpr double minimumBarHeight = 6;

} // namespace

double TimelineStripContent::dayBarHeight(const ProofTimeline& timeline,
                                          const ProofTimeline::Day& day, double barHeight) {
    switch (day.backup) {
    case DayBackup::succeeded:
    case DayBackup::withOmissions: {
        // With no positive peak, every backed-up day gets the minimum height, which also avoids
        // dividing by zero.
        const std::int64_t peak = timeline.peakBytesAdded();
        if (peak <= 0) {
            return minimumBarHeight;
        }
        // Share of the peak, clamped to the track: peak 100 MB, day 25 MB and track 42 give 6 +
        // 36·0.25 = 15. NaN becomes 0, so such a day stands at the minimum.
        double ratio = static_cast<double>(day.bytesAdded) / static_cast<double>(peak);
        ratio = std::isnan(ratio) ? 0 : std::clamp(ratio, 0.0, 1.0);
        return minimumBarHeight + (barHeight - minimumBarHeight) * ratio;
    }
    case DayBackup::failed:
        // A failed day is half the track, 21 in a 42 track, whatever it added.
        return barHeight / 2;
    case DayBackup::none:
        break;
    }
    return 0;
}

AdaptiveColor TimelineStripContent::barColor(const ProofTimeline::Day& day) {
    switch (day.backup) {
    case DayBackup::succeeded:
        return Palette::accent();
    case DayBackup::withOmissions:
        return amber();
    case DayBackup::failed:
        return red();
    case DayBackup::none:
        break;
    }
    // Fully clear in light and dark, which fillRoundedRect skips.
    return {QColor(Qt::transparent), QColor(Qt::transparent)};
}

// Checked in order, so a failed drill outranks a passed one on the same day, and either outranks a
// check. With neither, the dot is drawn in the hairline colour.
TimelineMarker TimelineStripContent::marker(const ProofTimeline::Day& day) {
    if (day.drillFailed) {
        return {QStringLiteral("xmark.diamond.fill"), red()};
    }
    if (day.hadDrill) {
        return {QStringLiteral("diamond.fill"), Palette::accent()};
    }
    if (day.wasVerified) {
        return {QStringLiteral("checkmark.seal.fill"), fadedAccent()};
    }
    return {QString(), Palette::hairline()};
}

QString TimelineStripContent::daySentence(const ProofTimeline::Day& day) {
    std::string sentence = formatMediumDate(day.date);
    switch (day.backup) {
    case DayBackup::none:
        sentence += ": no backup.";
        break;
    case DayBackup::succeeded:
        sentence += ": backed up, " + ProgressFormatter::bytes(day.bytesAdded) + " added.";
        break;
    case DayBackup::withOmissions:
        sentence += ": backed up, but some files were skipped.";
        break;
    case DayBackup::failed:
        sentence += ": the backup failed.";
        break;
    }
    // Drills that failed are handled first. Otherwise more drills than inconclusive ones means one
    // passed: 2 drills with 1 inconclusive reads "passed", while 1 drill with 1 inconclusive falls
    // through to "inconclusive".
    if (day.drillFailed) {
        sentence += " A restore drill did not pass.";
    } else if (day.drills > day.drillsInconclusive) {
        sentence += " A restore drill passed.";
    } else if (day.hadDrill) {
        sentence += " A restore drill was inconclusive.";
    } else if (day.wasVerified) {
        sentence += " The backup was checked.";
    }
    return QString::fromStdString(sentence);
}

QString TimelineStripContent::accessibleLabel(const ProofTimeline& timeline) {
    // For example "Last 30 days. " followed by the timeline's summary.
    return QStringLiteral("Last ") + QString::number(timeline.days().size()) +
           QStringLiteral(" days. ") + QString::fromStdString(timeline.summary());
}

// The legend has four entries and none for the amber skipped-files bar or for the dot.
std::vector<TimelineLegendEntry> TimelineStripContent::legendEntries() {
    return {
        {QStringLiteral("square.fill"), Palette::accent(), QStringLiteral("Backed up")},
        {QStringLiteral("checkmark.seal.fill"), fadedAccent(), QStringLiteral("Checked")},
        {QStringLiteral("diamond.fill"), Palette::accent(), QStringLiteral("Restore drill")},
        {QStringLiteral("square.fill"), red(), QStringLiteral("Failed")},
    };
}

} // namespace stowlark
