/*
 * Draws a line one pixel high across the full width, in the hairline colour resolved against the
 * widget's current palette on each paint.
 */
#include "app/screens/onboarding/HairlineDivider.hpp"

#include "app/screens/kit/Palette.hpp"

#include <QPainter>

namespace stowlark {

HairlineDivider::HairlineDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HairlineDivider::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Palette::hairline().resolved(palette()));
}

} // namespace stowlark
