#pragma once

#include "proof/timeline/ProofTimeline.hpp"

#include <QPixmap>
#include <QRectF>
#include <QWidget>
#include <optional>

namespace stowlark {

/// TimelineBars is the bars row of the proof timeline strip: one column per day sharing the
/// width equally, each with its track, its bar rising from the track's bottom and its marker
/// under it, and the day's sentence as tooltip. Read as one element; no day on its own.
class TimelineBars : public QWidget {
    Q_OBJECT
public:
    TimelineBars(ProofTimeline timeline, double barHeight, double maximumBarWidth,
                 QWidget* parent = nullptr);

    /// setTimeline draws another timeline of as many days, in place.
    void setTimeline(ProofTimeline timeline);

    /// trackRect, barRect and markerRect place the parts of a day's column.
    QRectF trackRect(std::size_t day) const;
    QRectF barRect(std::size_t day) const;
    QRectF markerRect(std::size_t day) const;
    /// dayAt is the day whose column holds the point.
    std::optional<std::size_t> dayAt(QPointF point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void draw(QPainter& painter) const;
    double columnWidth() const;
    double columnCentre(std::size_t day) const;
    double barWidth() const;

    ProofTimeline timeline_;
    double barHeight_;
    double maximumBarWidth_;
    /// drawn_ is the bars as last drawn, for drawnPalette_: the status card repaints them
    /// whenever a part of the page below it changes, and thirty days of rounded bars and
    /// symbols took 1-2 ms to draw each time.
    QPixmap drawn_;
    qint64 drawnPalette_ = 0;
};

} // namespace stowlark
