/*
 * Draws a health state as its symbol, sized to the font's pixel size and tinted for the light or
 * dark palette, followed by its title when the badge was made to show one. The content comes from
 * healthBadgeContent once, in the constructor, and fixes both what is painted and the accessible
 * label. The badge is one accessible element, and its fixed size policy keeps it at its size hint.
 */
#include "app/screens/kit/HealthBadge.hpp"

#include "app/screens/kit/HealthTint.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/SymbolImage.hpp"

#include <QPainter>

namespace stowlark {

namespace {
constexpr int labelSpacing = 6;
} // namespace

HealthBadge::HealthBadge(HealthState state, bool showsLabel, QWidget* parent)
    : QWidget(parent), state_(state), content_(healthBadgeContent(state, showsLabel)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    markAsOneElement(this, content_.accessibleLabel);
}

int HealthBadge::symbolPixels() const {
    return QFontInfo(font()).pixelSize();
}

QSize HealthBadge::sizeHint() const {
    const QFontMetrics metrics(font());
    int width = symbolPixels();
    // With a title, the width grows by the gap and the title's advance: a 13-pixel font and a
    // title 40 pixels wide give 13 + 6 + 40 = 59.
    if (content_.title) {
        width += labelSpacing + metrics.horizontalAdvance(*content_.title);
    }
    return {width, std::max(metrics.height(), symbolPixels())};
}

void HealthBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The symbol's box is one symbol wide and the badge's full height.
    drawSymbol(painter, QRectF(0, 0, symbolPixels(), height()), content_.symbol, symbolPixels(),
               tint(state_).resolved(palette()));
    if (content_.title) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(symbolPixels() + labelSpacing, 0,
                               width() - symbolPixels() - labelSpacing, height()),
                         Qt::AlignLeading | Qt::AlignVCenter, *content_.title);
    }
}

} // namespace stowlark
