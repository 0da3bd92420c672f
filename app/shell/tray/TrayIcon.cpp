/*
 * Chooses the tray picture's symbol by health and renders it at six pixel sizes. When the health
 * is known, it paints a tinted emblem with a contrasting ring over each size.
 */
#include "app/shell/tray/TrayIcon.hpp"

#include "app/screens/kit/HealthTint.hpp"
#include "app/screens/kit/SymbolImage.hpp"

#include <QPainter>
#include <algorithm>

namespace stowlark {

std::string_view trayIconSymbol(std::optional<HealthState> state) {
    return state ? menuBarSymbolName(*state) : "shield.lefthalf.filled";
}

QIcon trayIcon(std::optional<HealthState> state, const QColor& panelText) {
    // Light text means a dark panel: the dark tint is the one made for it.
    const bool darkPanel = panelText.lightnessF() > 0.5;
    const QColor ring = darkPanel ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white);
    const auto name = trayIconSymbol(state);
    const QString symbol = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    QIcon icon;
    // If the symbol cannot be drawn at any one size, the whole icon is returned empty rather than
    // partial.
    for (const int pixels : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = symbolPixmap(symbol, pixels, panelText, 1.0);
        if (pixmap.isNull()) {
            return {};
        }
        if (!state) {
            icon.addPixmap(pixmap);
            continue;
        }
        const QColor emblem =
            tint(*state).resolved(darkPanel ? Appearance::dark : Appearance::light);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The emblem fills the lower right quarter. At 32 pixels it is 16 across at (16,16), with
        // a 2-pixel ring inset by half its width so the stroke stays inside the pixmap. The ring
        // is never thinner than 1 pixel.
        const qreal diameter = pixels * 0.5;
        const qreal ringWidth = std::max(1.0, pixels / 16.0);
        const QRectF dot(pixels - diameter, pixels - diameter, diameter, diameter);
        painter.setPen(QPen(ring, ringWidth));
        painter.setBrush(emblem);
        painter.drawEllipse(
            dot.adjusted(ringWidth / 2, ringWidth / 2, -ringWidth / 2, -ringWidth / 2));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace stowlark
