#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace stowlark {

/// symbolPixmap is the system symbol drawn in one colour at a size in logical pixels, for a
/// screen of the given pixel ratio; a null pixmap when the symbol has no icon.
QPixmap symbolPixmap(const QString& symbol, int pixels, const QColor& colour, qreal pixelRatio);

/// symbolIcon is the system symbol as an icon in one colour, such as the palette's text colour
/// for a window's tab or the tray; a null icon when the symbol has none. Redo it when the
/// palette changes.
QIcon symbolIcon(const QString& symbol, const QColor& colour);

/// drawSymbol paints the symbol centred in the rectangle, in one colour.
void drawSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, int pixels,
                const QColor& colour);

} // namespace stowlark
