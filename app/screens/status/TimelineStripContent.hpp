#pragma once

#include "app/screens/kit/Palette.hpp"
#include "proof/timeline/ProofTimeline.hpp"

#include <QString>
#include <vector>

namespace stowlark {

/// TimelineMarker is what stands under a day's bar: a symbol in a colour, or, without a
/// symbol, the small dot in that colour.
struct TimelineMarker {
    /// symbol is empty for the dot.
    QString symbol;
    AdaptiveColor colour;

    bool operator==(const TimelineMarker&) const = default;
};

/// TimelineLegendEntry is one entry of the strip's key: a symbol in a colour and its title.
struct TimelineLegendEntry {
    QString symbol;
    AdaptiveColor colour;
    QString title;

    bool operator==(const TimelineLegendEntry&) const = default;
};

/// TimelineStripContent decides everything the proof timeline strip and its legend show: bar
/// heights, colours, markers and the sentences read for a day and for the whole strip.
struct TimelineStripContent {
    TimelineStripContent() = delete;

    /// dayBarHeight is how tall the day's bar stands in a track barHeight tall: a backed-up
    /// day from 6 points up to the full track by its share of the timeline's busiest day, a
    /// failed day half the track, a day without a backup nothing.
    static double dayBarHeight(const ProofTimeline& timeline, const ProofTimeline::Day& day,
                               double barHeight);

    /// barColor is the colour of the day's bar: clear without a backup, the accent when it
    /// succeeded, amber when files were skipped, red when it failed.
    static AdaptiveColor barColor(const ProofTimeline::Day& day);

    /// marker is the day's mark: a failed drill, then a passed drill, then a check, else
    /// the dot.
    static TimelineMarker marker(const ProofTimeline::Day& day);

    /// daySentence is the day's tooltip: its date, how its backup went, and its drill or
    /// check.
    static QString daySentence(const ProofTimeline::Day& day);

    /// accessibleLabel is what a screen reader reads for the whole strip.
    static QString accessibleLabel(const ProofTimeline& timeline);

    /// legendEntries are the legend's entries, in their order.
    static std::vector<TimelineLegendEntry> legendEntries();

    /// markerSize is the size of a marker symbol; dotSize the diameter of the dot.
    static constexpr int markerSize = 7;
    static constexpr double dotSize = 2.5;
};

} // namespace stowlark
