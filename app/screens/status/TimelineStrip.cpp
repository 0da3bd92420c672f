/*
 * Stacks a TimelineBars row above an optional word-wrapped summary caption. setTimeline rewrites
 * the caption's text when the caption exists and then hands the timeline to the existing bars.
 * Neither widget is rebuilt.
 */
#include "app/screens/status/TimelineStrip.hpp"

#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/status/TimelineBars.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace stowlark {

TimelineStrip::TimelineStrip(ProofTimeline timeline, double barHeight, bool showsCaption,
                             double maximumBarWidth, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The summary is read before the timeline is moved into the bars, because the move leaves the
    // local timeline unusable.
    const QString summary = QString::fromStdString(timeline.summary());
    bars_ = new TimelineBars(std::move(timeline), barHeight, maximumBarWidth);
    column->addWidget(bars_);
    if (showsCaption) {
        auto* label = new KitLabel(summary, TextStyle::caption, {}, Foreground::secondary);
        label->setWordWrap(true);
        // The bars row already reads the summary.
        markAsDecorative(label);
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        row->addWidget(label, 1);
        row->addStretch(0);
        column->addLayout(row);
        caption_ = label;
    }
}

void TimelineStrip::setTimeline(ProofTimeline timeline) {
    // caption_ is null when the strip was built without a caption.
    if (caption_) {
        caption_->setText(QString::fromStdString(timeline.summary()));
    }
    bars_->setTimeline(std::move(timeline));
}

} // namespace stowlark
