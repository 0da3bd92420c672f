/*
 * Lays out a heading row (the tracked "LAST 30 DAYS" caption, a stretch, then the legend) above a
 * TimelineStrip. setTimeline hands a new timeline to that same strip rather than rebuilding the
 * section.
 */
#include "app/screens/status/TimelineSection.hpp"

#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/status/TimelineLegend.hpp"
#include "app/screens/status/TimelineStrip.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace stowlark {

TimelineSection::TimelineSection(const ProofTimeline& timeline, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timelineBlock"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    auto* title = new KitLabel(QStringLiteral("LAST 30 DAYS"), TextStyle::caption2, QFont::DemiBold,
                               Foreground::secondary);
    // Letter spacing of 0.6 widens the capitals of the title.
    title->setFont(tracked(title->font(), 0.6));
    heading->addWidget(title, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    heading->addWidget(new TimelineLegend, 0, Qt::AlignVCenter);
    column->addLayout(heading);
    // The strip uses 42-high tracks, shows the summary caption, and caps bars at 12 wide.
    strip_ = new TimelineStrip(timeline, 42, true, 12);
    column->addWidget(strip_);
}

void TimelineSection::setTimeline(const ProofTimeline& timeline) {
    strip_->setTimeline(timeline);
}

} // namespace stowlark
