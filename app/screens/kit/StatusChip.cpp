/*
 * Draws a status chip: a symbol and a title in a row, on a capsule filled with the tint at low
 * alpha and outlined at a slightly higher alpha. sizeHint adds up padding, symbol, spacing and
 * title width, and paintEvent draws the same row, so both must use the same constants and title
 * font. The title's colour comes from chipTitleColour, which tests the tint against the fill
 * composited over the card background. setLook swaps symbol, title and tint in place.
 */
#include "app/screens/kit/StatusChip.hpp"

#include "app/screens/kit/Contrast.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/kit/TextStyle.hpp"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace stowlark {

namespace {
// Logical-pixel layout constants read by both sizeHint and paintEvent; changing one moves the size
// and the drawing together.
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 4;
constexpr int spacing = 5;
// chipBackground must composite the same fill opacity paintEvent paints, or the title's contrast
// is judged against a colour that is never drawn.
constexpr double fillOpacity = 0.12;
constexpr double outlineOpacity = 0.28;
} // namespace

QColor chipBackground(const QColor& tint, Appearance appearance) {
    return Contrast::composited(withAlpha(tint, fillOpacity),
                                Palette::cardBackground().resolved(appearance));
}

QColor chipTitleColour(const QColor& tint, Appearance appearance) {
    return Contrast::readableText(tint, chipBackground(tint, appearance));
}

StatusChip::StatusChip(const QString& symbol, const QString& title, const AdaptiveColor& tint,
                       QWidget* parent)
    : QWidget(parent), symbol_(symbol), title_(title), tint_(tint) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    markAsOneElement(this, title_);
}

void StatusChip::setLook(const QString& symbol, const QString& title, const AdaptiveColor& tint) {
    symbol_ = symbol;
    tint_ = tint;
    // Only a new title changes the width, so only then are the element name and geometry renewed;
    // a new symbol or tint needs just the repaint.
    if (title != title_) {
        title_ = title;
        markAsOneElement(this, title_);
        updateGeometry();
    }
    update();
}

QFont StatusChip::titleFont() const {
    return textFont(QApplication::font(), TextStyle::caption, QFont::Medium);
}

// With a 10-pixel symbol, a 40-pixel title and a 14-pixel line height, this gives 10+10+5+40+10 =
// 75 by 4+14+4 = 22.
QSize StatusChip::sizeHint() const {
    const QFontMetrics metrics(titleFont());
    const int symbol = pixelSize(TextStyle::caption2);
    return {horizontalPadding + symbol + spacing + metrics.horizontalAdvance(title_) +
                horizontalPadding,
            verticalPadding + std::max(metrics.height(), symbol) + verticalPadding};
}

void StatusChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = tint_.resolved(palette());
    // The half-pixel inset keeps the one-pixel outline's stroke inside the widget rather than half
    // off its edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    // A radius of half the height turns both ends into full semicircles.
    capsule.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    painter.fillPath(capsule, withAlpha(colour, fillOpacity));
    painter.setPen(QPen(withAlpha(colour, outlineOpacity), 1));
    painter.drawPath(capsule);

    const int symbol = pixelSize(TextStyle::caption2);
    // The symbol's column spans the full height, so drawSymbol centres it vertically beside the
    // title.
    drawSymbol(painter, QRectF(horizontalPadding, 0, symbol, height()), symbol_, symbol, colour);
    painter.setFont(titleFont());
    painter.setPen(chipTitleColour(colour, appearanceOf(palette())));
    // The title's box starts where the symbol and spacing end and is as wide as sizeHint measured
    // the title when the chip gets its hinted width.
    painter.drawText(QRect(horizontalPadding + symbol + spacing, 0,
                           width() - horizontalPadding * 2 - symbol - spacing, height()),
                     Qt::AlignLeading | Qt::AlignVCenter, title_);
}

} // namespace stowlark
