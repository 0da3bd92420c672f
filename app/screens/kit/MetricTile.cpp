/*
 * Draws one figure under a caption row: an optional accent symbol, then the caption as shownTitle
 * gives it, in a tracked small font, cut with an ellipsis when narrow. The figure below shrinks
 * through fittedScale, no further than 0.7, and is then cut with an ellipsis. sizeHint and
 * paintEvent reckon the first row the same way, so the drawing matches the size asked for. A
 * screen reader reads the whole tile as one element named from caption and value.
 */
#include "app/screens/kit/MetricTile.hpp"

#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/Palette.hpp"
#include "app/screens/kit/PieceTexts.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/kit/TextStyle.hpp"

#include <QApplication>
#include <QPainter>
#include <cmath>

namespace stowlark {

namespace {
constexpr int rowSpacing = 2;
constexpr int symbolSpacing = 5;
constexpr double minimumValueScale = 0.7;
} // namespace

MetricTile::MetricTile(const QString& value, const QString& caption, std::optional<QString> symbol,
                       QWidget* parent)
    : QWidget(parent), value_(value), caption_(caption), symbol_(std::move(symbol)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    markAsOneElement(this, metricTileLabel(caption_, value_));
}

void MetricTile::setValue(const QString& value) {
    // An equal value returns at once, sparing a rename, a layout request and a repaint.
    if (value == value_) {
        return;
    }
    value_ = value;
    markAsOneElement(this, metricTileLabel(caption_, value_));
    // The width hint depends on the value's advance, so the layout must ask again.
    updateGeometry();
    update();
}

QFont MetricTile::captionFont() const {
    return tracked(textFont(QApplication::font(), TextStyle::caption2, QFont::DemiBold), 0.6);
}

QFont MetricTile::valueFont() const {
    // DejaVu Sans draws its digits at one width already; Qt 6.4 cannot ask a font for it.
    return textFont(QApplication::font(), TextStyle::title3, QFont::DemiBold);
}

int MetricTile::captionLeft() const {
    // The symbol takes a square the caption's pixel size wide, plus 5 pixels, before the caption.
    return symbol_ ? pixelSize(TextStyle::caption) + symbolSpacing : 0;
}

QSize MetricTile::sizeHint() const {
    const QFontMetrics caption(captionFont());
    const QFontMetrics value(valueFont());
    const int width = std::max(captionLeft() + caption.horizontalAdvance(shownTitle(caption_)),
                               value.horizontalAdvance(value_));
    // The first row is as tall as the taller of the caption line and the symbol square.
    const int firstRow = std::max(caption.height(), symbol_ ? pixelSize(TextStyle::caption) : 0);
    return {width, firstRow + rowSpacing + value.height()};
}

QSize MetricTile::minimumSizeHint() const {
    // Only the caption bounds the minimum width, so the tile may grow narrower than its figure,
    // which then shrinks or is cut.
    return {captionLeft() + QFontMetrics(captionFont()).horizontalAdvance(shownTitle(caption_)),
            sizeHint().height()};
}

double MetricTile::valueScale() const {
    return fittedScale(QFontMetricsF(valueFont()).horizontalAdvance(value_), width(),
                       minimumValueScale);
}

bool MetricTile::valueIsCut() const {
    // The half pixel absorbs rounding: a scaled advance of 69.4 in a 69-pixel tile is not cut, one
    // of 69.6 is.
    return QFontMetricsF(valueFont()).horizontalAdvance(value_) * valueScale() > width() + 0.5;
}

void MetricTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics captionMetrics(captionFont());
    const int firstRow =
        std::max(captionMetrics.height(), symbol_ ? pixelSize(TextStyle::caption) : 0);
    if (symbol_) {
        const int size = pixelSize(TextStyle::caption);
        drawSymbol(painter, QRectF(0, 0, size, firstRow), *symbol_, size,
                   Palette::accent().resolved(palette()));
    }
    painter.setFont(captionFont());
    painter.setPen(foregroundColour(palette(), Foreground::secondary));
    painter.drawText(
        QRect(captionLeft(), 0, width() - captionLeft(), firstRow),
        Qt::AlignLeading | Qt::AlignVCenter,
        captionMetrics.elidedText(shownTitle(caption_), Qt::ElideRight, width() - captionLeft()));

    QFont value = valueFont();
    // The tiny addend keeps a product meant to be whole but landing just below, such as
    // 13.9999999, at 14 rather than flooring to 13.
    value.setPixelSize(static_cast<int>(std::floor(value.pixelSize() * valueScale() + 1e-9)));
    painter.setFont(value);
    painter.setPen(foregroundColour(palette(), Foreground::primary));
    const QFontMetrics valueMetrics(value);
    const QRect valueRow(0, firstRow + rowSpacing, width(), height() - firstRow - rowSpacing);
    // Eliding at the full width ends a figure still too wide at 0.7 in an ellipsis instead of
    // wrapping it.
    painter.drawText(valueRow, Qt::AlignLeading | Qt::AlignVCenter,
                     valueMetrics.elidedText(value_, Qt::ElideRight, width()));
}

} // namespace stowlark
