#pragma once

#include <QWidget>

namespace stowlark {

class ProofTimeline;
class TimelineStrip;

/// TimelineSection is "LAST 30 DAYS" with the legend beside it over the strip of the
/// timeline's days, as the status card and the Proof screen show it.
class TimelineSection : public QWidget {
    Q_OBJECT
public:
    explicit TimelineSection(const ProofTimeline& timeline, QWidget* parent = nullptr);

    /// setTimeline shows another timeline in place.
    void setTimeline(const ProofTimeline& timeline);

private:
    TimelineStrip* strip_;
};

} // namespace stowlark
