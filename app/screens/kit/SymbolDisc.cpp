/*
 * Paints a decorative circle in the tint at a set fill opacity, with a symbol centred on it in the
 * full tint.
 */
#include "app/screens/kit/SymbolDisc.hpp"

#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/SymbolImage.hpp"

#include <QPainter>

namespace stowlark {

SymbolDisc::SymbolDisc(const QString& symbol, int diameter, int symbolPixels,
                       const AdaptiveColor& tint, double fillOpacity, QWidget* parent)
    : QWidget(parent), symbol_(symbol), symbolPixels_(symbolPixels), tint_(tint),
      fillOpacity_(fillOpacity) {
    // A fixed square keeps the ellipse drawn over rect() a circle.
    setFixedSize(diameter, diameter);
    markAsDecorative(this);
}

void SymbolDisc::setLook(const QString& symbol, const AdaptiveColor& tint) {
    symbol_ = symbol;
    tint_ = tint;
    // Size is unchanged, so only a repaint is needed.
    update();
}

void SymbolDisc::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tint is resolved at each paint, so it follows palette changes.
    const QColor colour = tint_.resolved(palette());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(colour, fillOpacity_));
    painter.drawEllipse(QRectF(rect()));
    drawSymbol(painter, QRectF(rect()), symbol_, symbolPixels_, colour);
}

} // namespace stowlark
