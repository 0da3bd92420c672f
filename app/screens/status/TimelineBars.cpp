/*
 * Draws the bars row of a proof timeline by splitting the widget's width into one column per day,
 * with a fixed gap between columns, and placing each day's track, bar and marker on that column's
 * centre. The geometry helpers work everything out from the current width and day count, so they
 * stay right after a resize without any stored layout. Painting goes through a cached pixmap that
 * is redrawn only when the size, device pixel ratio or palette changes, or when setTimeline
 * empties it. Tooltips map the pointer back to a day through dayAt.
 */
#include "app/screens/status/TimelineBars.hpp"

#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/status/TimelineStripContent.hpp"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace stowlark {

namespace {

// dayGap is the space between two columns. markerGap is the space between the bottom of the bars
// and the marker row.
constexpr double dayGap = 3;
constexpr double markerGap = 3;
constexpr double cornerRadius = 2;
// The empty track behind each bar is the hairline colour at this alpha.
constexpr double trackOpacity = 0.4;

// Empty rects and fully clear colours draw nothing, so a day without a backup (zero height, clear
// colour) leaves only its track. The radius is capped at half the smaller side: a bar 2 wide and 6
// high gets min(2, 1, 3) = 1.
void fillRoundedRect(QPainter& painter, const QRectF& rect, const QColor& colour) {
    if (rect.isEmpty() || colour.alpha() == 0) {
        return;
    }
    const double radius = std::min({cornerRadius, rect.width() / 2, rect.height() / 2});
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, colour);
}

} // namespace

TimelineBars::TimelineBars(ProofTimeline timeline, double barHeight, double maximumBarWidth,
                           QWidget* parent)
    : QWidget(parent), timeline_(std::move(timeline)), barHeight_(barHeight),
      maximumBarWidth_(maximumBarWidth) {
    // The height is the bar height, the gap and the marker row, rounded up: with a bar height of
    // 42 that is ceil(42 + 3 + 7) = 52.
    setFixedHeight(
        static_cast<int>(std::ceil(barHeight_ + markerGap + TimelineStripContent::markerSize)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The whole row is one accessible element that reads the strip's label, so individual days are
    // not announced.
    markAsOneElement(this, TimelineStripContent::accessibleLabel(timeline_));
}

void TimelineBars::setTimeline(ProofTimeline timeline) {
    // The day counts are compared before timeline_ is replaced. Only a change in the count changes
    // sizeHint, so the layout is told only then.
    const bool sameDays = timeline.days().size() == timeline_.days().size();
    timeline_ = std::move(timeline);
    // An empty pixmap never matches the widget's size, so the next paintEvent redraws from the new
    // timeline.
    drawn_ = QPixmap();
    markAsOneElement(this, TimelineStripContent::accessibleLabel(timeline_));
    if (!sameDays) {
        updateGeometry();
    }
    update();
}

// Subtract the gaps, then share the rest: width 300 with 30 days gives (300 − 29·3) / 30 = 7.1.
// The result is clamped at zero when the gaps alone are wider than the widget.
double TimelineBars::columnWidth() const {
    const auto count = static_cast<double>(timeline_.days().size());
    if (count == 0) {
        return 0;
    }
    return std::max(0.0, (width() - dayGap * (count - 1)) / count);
}

double TimelineBars::columnCentre(std::size_t day) const {
    return static_cast<double>(day) * (columnWidth() + dayGap) + columnWidth() / 2;
}

// When maximumBarWidth_ is narrower than the column, the bar stays centred in it, leaving space on
// both sides.
double TimelineBars::barWidth() const {
    return std::min(maximumBarWidth_, columnWidth());
}

QRectF TimelineBars::trackRect(std::size_t day) const {
    return {columnCentre(day) - barWidth() / 2, 0, barWidth(), barHeight_};
}

// The top edge is barHeight_ minus the day's height, so bars rise from the track's bottom. at()
// throws for a day outside the timeline.
QRectF TimelineBars::barRect(std::size_t day) const {
    const double height =
        TimelineStripContent::dayBarHeight(timeline_, timeline_.days().at(day), barHeight_);
    return {columnCentre(day) - barWidth() / 2, barHeight_ - height, barWidth(), height};
}

// A dot and a symbol are both centred on the middle of the marker row, so a 2.5 dot lines up with
// a 7 symbol.
QRectF TimelineBars::markerRect(std::size_t day) const {
    const double size = TimelineStripContent::marker(timeline_.days().at(day)).symbol.isEmpty()
                            ? TimelineStripContent::dotSize
                            : TimelineStripContent::markerSize;
    const double rowMiddle = barHeight_ + markerGap + TimelineStripContent::markerSize / 2.0;
    return {columnCentre(day) - size / 2, rowMiddle - size / 2, size, size};
}

// The day is the x position divided by the column pitch: x 12 with pitch 10.1 gives day 1. The min
// keeps the index in range, for example when columns are clamped to zero width and only gaps
// remain.
std::optional<std::size_t> TimelineBars::dayAt(QPointF point) const {
    const std::size_t count = timeline_.days().size();
    if (count == 0 || point.x() < 0 || point.x() >= width()) {
        return std::nullopt;
    }
    // A point in a gap belongs to the day on its left.
    const auto day = static_cast<std::size_t>(point.x() / (columnWidth() + dayGap));
    return std::min(day, count - 1);
}

// Preferred width has every bar at its maximum: 30 days at 12 give 360 + 29·3 = 447.
QSize TimelineBars::sizeHint() const {
    const auto count = static_cast<double>(timeline_.days().size());
    const double width = count * maximumBarWidth_ + std::max(0.0, count - 1) * dayGap;
    return {static_cast<int>(std::ceil(width)), height()};
}

// A minimum width of zero lets layouts squeeze the row; columnWidth and barWidth then shrink with
// it.
QSize TimelineBars::minimumSizeHint() const {
    return {0, height()};
}

// The tooltip event is always handled here. Over a day it shows that day's sentence; elsewhere it
// hides any tooltip and marks the event ignored.
bool TimelineBars::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto day = dayAt(help->pos())) {
            QToolTip::showText(help->globalPos(),
                               TimelineStripContent::daySentence(timeline_.days()[*day]), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

// The cached pixmap is reused unless its pixel size, ratio or the palette's cache key differs from
// the widget's current ones.
void TimelineBars::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (drawn_.size() != pixels || drawn_.devicePixelRatio() != ratio ||
        drawnPalette_ != palette().cacheKey()) {
        // The pixmap is sized in device pixels and tagged with the ratio, so draw() works in
        // logical coordinates. It is cleared to transparent so the widget's background shows
        // through.
        drawn_ = QPixmap(pixels);
        drawn_.setDevicePixelRatio(ratio);
        drawn_.fill(Qt::transparent);
        QPainter painter(&drawn_);
        draw(painter);
        drawnPalette_ = palette().cacheKey();
    }
    // Because the pixmap carries the device pixel ratio, it lands at the widget's logical size.
    QPainter(this).drawPixmap(0, 0, drawn_);
}

// Per day the order is track, then bar over it, then the marker in the row below.
void TimelineBars::draw(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QColor track = withAlpha(Palette::hairline().resolved(colours), trackOpacity);
    for (std::size_t index = 0; index < timeline_.days().size(); ++index) {
        const ProofTimeline::Day& day = timeline_.days()[index];
        fillRoundedRect(painter, trackRect(index), track);
        fillRoundedRect(painter, barRect(index),
                        TimelineStripContent::barColor(day).resolved(colours));
        const TimelineMarker marker = TimelineStripContent::marker(day);
        const QColor markerColour = marker.colour.resolved(colours);
        // An empty symbol means the dot: a filled ellipse drawn with no pen, so it has no outline.
        if (marker.symbol.isEmpty()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(markerColour);
            painter.drawEllipse(markerRect(index));
        } else {
            drawSymbol(painter, markerRect(index), marker.symbol, TimelineStripContent::markerSize,
                       markerColour);
        }
    }
}

} // namespace stowlark
