#include "app/screens/kit/SymbolImage.hpp"

#include "app/screens/kit/SymbolNames.hpp"

#include <QHash>
#include <QPainter>
#include <QPixmapCache>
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

/// themeKey names what decides the file an icon name is found in: the themes and their folders.
QString themeKey() {
    return QIcon::themeName() + QLatin1Char('\n') + QIcon::fallbackThemeName() + QLatin1Char('\n') +
           QIcon::themeSearchPaths().join(QLatin1Char(':'));
}

/// themedIcon is the icon of the name in the icon theme. Looking a name up probes the files of
/// every folder of the theme and of those it inherits, which took most of the main thread's
/// time before the first window was painted: each name is looked up once for each theme.
/// Only the GUI thread draws icons; the lock keeps the table whole should another ask.
QIcon themedIcon(const QString& iconName) {
    static std::mutex mutex;
    static QHash<QString, QIcon> icons;
    const QString key = themeKey() + QLatin1Char('\n') + iconName;
    const std::lock_guard lock(mutex);
    if (const auto found = icons.constFind(key); found != icons.cend()) {
        return *found;
    }
    QIcon icon = QIcon::fromTheme(iconName);
    // The files are probed on the first question; the answer then stays with the icon.
    static_cast<void>(icon.isNull());
    icons.insert(key, icon);
    return icon;
}

} // namespace

QPixmap symbolPixmap(const QString& symbol, int pixels, const QColor& colour, qreal pixelRatio) {
    static std::once_flag themed;
    std::call_once(themed, useSymbolTheme);
    const std::optional<QString> iconName = freedesktopIconName(symbol.toStdString());
    if (!iconName || pixels <= 0) {
        return {};
    }
    // The same symbol is drawn again at each paint, and in every row that shows it: its pixmap
    // is made once for each size, colour and theme. A palette or theme changed asks for another.
    const QRgba64 rgba = colour.rgba64();
    const QString key = QStringLiteral("stowlark-symbol\n%1\n%2\n%3\n%4\n%5")
                            .arg(themeKey(), *iconName, QString::number(pixels),
                                 QString::number(pixelRatio), QString::number(quint64(rgba), 16));
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    const QIcon icon = themedIcon(*iconName);
    if (icon.isNull()) {
        return {};
    }
    pixmap = icon.pixmap(QSize(pixels, pixels), pixelRatio);
    {
        // Symbolic icons come in one grey: keep their shape and paint it in the colour asked for.
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), colour);
    }
    QPixmapCache::insert(key, pixmap);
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
