#pragma once

#include "proof/timeline/ProofTimeline.hpp"

#include <QWidget>

class QLabel;

namespace stowlark {

class TimelineBars;

/// TimelineStrip shows a proof timeline as a row of day bars and, when asked, the timeline's
/// summary under them; it keeps the timeline it was given and is rebuilt for a new one.
class TimelineStrip : public QWidget {
    Q_OBJECT
public:
    TimelineStrip(ProofTimeline timeline, double barHeight, bool showsCaption,
                  double maximumBarWidth, QWidget* parent = nullptr);

    /// setTimeline shows another timeline in the strip already made.
    void setTimeline(ProofTimeline timeline);

    TimelineBars* bars() const { return bars_; }
    /// caption is the summary under the bars; null when it is not shown.
    QLabel* caption() const { return caption_; }

private:
    TimelineBars* bars_;
    QLabel* caption_ = nullptr;
};

} // namespace stowlark
