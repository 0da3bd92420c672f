#include "app/screens/kit/SymbolImage.hpp"

#include "app/screens/kit/SymbolNames.hpp"

#include <QPainter>
#include <QStandardPaths>
#include <mutex>

namespace stowlark {

namespace {
// Without a desktop's platform theme (offscreen, bare window managers) Qt looks for icons only
// in its resources and knows no theme: add the system's icon folders and name the theme.
void useSymbolTheme() {
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& folder :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                   QStandardPaths::LocateDirectory)) {
        if (!paths.contains(folder)) {
            paths << folder;
        }
    }
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty()) {
        QIcon::setThemeName(symbolThemeName());
    } else {
        QIcon::setFallbackThemeName(symbolThemeName());
    }
}
} // namespace

QPixmap symbolPixmap(const QString& symbol, int pixels, const QColor& colour, qreal pixelRatio) {
    static std::once_flag themed;
    std::call_once(themed, useSymbolTheme);
    const std::optional<QString> iconName = freedesktopIconName(symbol.toStdString());
    if (!iconName || pixels <= 0) {
        return {};
    }
    const QIcon icon = QIcon::fromTheme(*iconName);
    if (icon.isNull()) {
        return {};
    }
    QPixmap pixmap = icon.pixmap(QSize(pixels, pixels), pixelRatio);
    // Symbolic icons come in one grey: keep their shape and paint it in the colour asked for.
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), colour);
    return pixmap;
}

QIcon symbolIcon(const QString& symbol, const QColor& colour) {
    QIcon icon;
    for (const int pixels : {16, 22, 24, 32, 48, 64}) {
        const QPixmap pixmap = symbolPixmap(symbol, pixels, colour, 1.0);
        if (pixmap.isNull()) {
            return {};
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

void drawSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, int pixels,
                const QColor& colour) {
    const QPixmap pixmap =
        symbolPixmap(symbol, pixels, colour, painter.device()->devicePixelRatioF());
    if (pixmap.isNull()) {
        return;
    }
    const QSizeF size = pixmap.deviceIndependentSize();
    const QPointF topLeft(rect.center().x() - size.width() / 2,
                          rect.center().y() - size.height() / 2);
    painter.drawPixmap(topLeft, pixmap);
}

} // namespace stowlark
