/*
 * Draws one system symbol, in a colour resolved from the palette at each paint, centred in a fixed
 * square the symbol's size.
 */
#include "app/screens/kit/SymbolView.hpp"

#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/SymbolImage.hpp"

#include <QPainter>

namespace stowlark {

SymbolView::SymbolView(const QString& symbol, int pixels, const AdaptiveColor& colour,
                       QWidget* parent)
    : QWidget(parent), symbol_(symbol), pixels_(pixels), colour_(colour) {
    setFixedSize(pixels, pixels);
    markAsDecorative(this);
}

void SymbolView::setLook(const QString& symbol, const AdaptiveColor& colour) {
    // An unchanged symbol and colour skip the repaint.
    if (symbol == symbol_ && colour == colour_) {
        return;
    }
    symbol_ = symbol;
    colour_ = colour;
    update();
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An unknown symbol gives drawSymbol a null pixmap, leaving the widget blank.
    drawSymbol(painter, QRectF(rect()), symbol_, pixels_, colour_.resolved(palette()));
}

} // namespace stowlark
