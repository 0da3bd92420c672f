/*
 * Draws a 16-pixel spinner: a faint ring with a brighter 100-degree arc that a timer rotates 30
 * degrees per frame while the widget is shown.
 */
#include "app/screens/kit/BusyIndicator.hpp"

#include "app/screens/kit/Palette.hpp"

#include <QPainter>
#include <QTimerEvent>

namespace stowlark {

namespace {
constexpr int smallControlSize = 16;
// At 30 degrees per 80 ms frame, one full turn takes 12 frames, or 960 ms.
constexpr int frameMilliseconds = 80;
} // namespace

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(smallControlSize, smallControlSize);
}

// The arc turns only while it can be seen.
void BusyIndicator::showEvent(QShowEvent*) {
    // Repeated show events do not start a second timer.
    if (timer_ == 0) {
        timer_ = startTimer(frameMilliseconds);
    }
}

void BusyIndicator::hideEvent(QHideEvent*) {
    if (timer_ != 0) {
        killTimer(timer_);
        timer_ = 0;
    }
}

void BusyIndicator::timerEvent(QTimerEvent* event) {
    // Only this widget's own timer advances the arc.
    if (event->timerId() == timer_) {
        angle_ = (angle_ + 30) % 360;
        update();
    }
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 2-pixel inset keeps the 2-wide pen inside the 16-pixel square.
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(foregroundColour(palette(), Foreground::tertiary), 2));
    painter.drawEllipse(ring);
    painter.setPen(
        QPen(foregroundColour(palette(), Foreground::secondary), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree, counter-clockwise; a start of -angle_ therefore
    // moves the arc clockwise as angle_ grows.
    painter.drawArc(ring, -angle_ * 16, 100 * 16);
}

} // namespace stowlark
