/*
 * Draws the fixed-size row of step markers, a rounded bar for each of total_ steps, with the
 * marker at current_ wider than the rest. setCurrent stores the index, asks the layout for a new
 * size and repaints, because sizeHint and the painting both read current_.
 */
#include "app/screens/onboarding/ProgressDots.hpp"

#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/Palette.hpp"

#include <QPainter>

namespace stowlark {

namespace {
constexpr int dotHeight = 6;
constexpr int spacing = 6;
constexpr int wide = 22;
constexpr int narrow = 8;
} // namespace

ProgressDots::ProgressDots(int current, int total, QWidget* parent)
    : QWidget(parent), current_(current), total_(total) {
    setObjectName(QStringLiteral("progressDots"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    markAsDecorative(this);
}

void ProgressDots::setCurrent(int current) {
    current_ = current;
    updateGeometry();
    update();
}

int ProgressDots::dotWidth(int index) const {
    return index == current_ ? wide : narrow;
}

// Example with total 4 and current 1: 8+6+22+6+8+6+8 gives 64. If current lies outside 0 to
// total−1, no marker is wide, giving 4×8+3×6 = 50.
QSize ProgressDots::sizeHint() const {
    int width = 0;
    for (int index = 0; index < total_; ++index) {
        width += dotWidth(index) + (index > 0 ? spacing : 0);
    }
    return {width, dotHeight};
}

void ProgressDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // If the widget is taller than 6 pixels, the markers are centred vertically.
    const int top = (height() - dotHeight) / 2;
    int left = 0;
    for (int index = 0; index < total_; ++index) {
        const auto& colour = isReached(index) ? Palette::accent() : Palette::hairline();
        painter.setBrush(colour.resolved(palette()));
        // A corner radius of half the height gives each marker rounded ends.
        painter.drawRoundedRect(QRectF(left, top, dotWidth(index), dotHeight), dotHeight / 2.0,
                                dotHeight / 2.0);
        left += dotWidth(index) + spacing;
    }
}

} // namespace stowlark
