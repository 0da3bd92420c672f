/*
 * Maps the symbol names used by windows and the tray to freedesktop icon names and turns them into
 * QIcons. A lookup goes from the table to an icon name, then, after a one-time setup of Qt's icon
 * theme, to the theme's icon. The tinted variant repaints that icon's pixmaps in one colour. The
 * setup fills in only what the desktop left unset and appends to the search paths rather than
 * replacing them.
 */
#include "app/shell/icons/SymbolIcons.hpp"

#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <array>
#include <mutex>

namespace stowlark {

namespace {

// The symbolic variants: one flat shape each, which a tint can colour.
constexpr std::array table{
    SymbolIcon{"checkmark.circle.fill", "emblem-ok-symbolic"},
    SymbolIcon{"exclamationmark.circle.fill", "emblem-important-symbolic"},
    SymbolIcon{"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    SymbolIcon{"exclamationmark.triangle", "dialog-warning-symbolic"},
    SymbolIcon{"xmark.octagon.fill", "dialog-error-symbolic"},
    SymbolIcon{"exclamationmark.octagon", "dialog-error-symbolic"},
    SymbolIcon{"xmark.circle.fill", "action-unavailable-symbolic"},
    SymbolIcon{"checkmark.shield", "security-high-symbolic"},
    SymbolIcon{"exclamationmark.shield", "security-medium-symbolic"},
    SymbolIcon{"xmark.shield", "security-low-symbolic"},
    SymbolIcon{"shield.lefthalf.filled", "security-high-symbolic"},
    SymbolIcon{"lock.shield", "channel-secure-symbolic"},
    SymbolIcon{"lock.shield.fill", "channel-secure-symbolic"},
    SymbolIcon{"lock.doc", "drive-harddisk-symbolic"},
    SymbolIcon{"checkmark.seal", "emblem-default-symbolic"},
    SymbolIcon{"checkmark.seal.fill", "emblem-default-symbolic"},
    SymbolIcon{"xmark.seal.fill", "dialog-error-symbolic"},
    SymbolIcon{"diamond.fill", "media-record-symbolic"},
    SymbolIcon{"xmark.diamond.fill", "dialog-error-symbolic"},
    SymbolIcon{"square.fill", "media-playback-stop-symbolic"},
    SymbolIcon{"square.grid.2x2", "view-grid-symbolic"},
    SymbolIcon{"square.and.arrow.up", "document-save-as-symbolic"},
    SymbolIcon{"folder", "folder-symbolic"},
    SymbolIcon{"folder.badge.plus", "folder-new-symbolic"},
    SymbolIcon{"externaldrive", "drive-harddisk-symbolic"},
    SymbolIcon{"externaldrive.badge.plus", "drive-removable-media-symbolic"},
    SymbolIcon{"icloud.slash", "weather-overcast-symbolic"},
    SymbolIcon{"clock", "appointment-soon-symbolic"},
    SymbolIcon{"clock.arrow.circlepath", "document-open-recent-symbolic"},
    SymbolIcon{"text.alignleft", "format-justify-left-symbolic"},
    SymbolIcon{"doc.text.fill", "text-x-generic-symbolic"},
    SymbolIcon{"questionmark.circle", "dialog-question-symbolic"},
    SymbolIcon{"minus.circle", "list-remove-symbolic"},
    SymbolIcon{"plus", "list-add-symbolic"},
    SymbolIcon{"link", "insert-link-symbolic"},
    SymbolIcon{"chevron.left", "go-previous-symbolic"},
    SymbolIcon{"arrow.right", "go-next-symbolic"},
    SymbolIcon{"flame", "starred-symbolic"},
    SymbolIcon{"shippingbox", "package-x-generic-symbolic"},
    SymbolIcon{"gearshape", "emblem-system-symbolic"},
    SymbolIcon{"hand.raised", "preferences-system-privacy-symbolic"},
};

// Without a desktop (offscreen, or a bare X server) Qt has no theme and looks for icons only
// in its resources; give it the freedesktop base theme, the system's icon folders and
// Adwaita behind them. A desktop's own theme and folders stay as they are.
void useAdwaitaAsFallback() {
    // call_once runs the setup on the first themed lookup only, even when several threads ask at
    // once.
    static std::once_flag once;
    std::call_once(once, [] {
        // An empty theme name means no desktop chose one, so hicolor becomes the theme searched
        // before the fallback.
        if (QIcon::themeName().isEmpty()) {
            QIcon::setThemeName(QStringLiteral("hicolor"));
        }
        QStringList searchPaths = QIcon::themeSearchPaths();
        // Each icons folder under the generic data locations is appended once, after Qt's existing
        // search paths, so those keep their precedence.
        for (const QString& folder :
             QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                       QStandardPaths::LocateDirectory)) {
            if (!searchPaths.contains(folder)) {
                searchPaths.append(folder);
            }
        }
        QIcon::setThemeSearchPaths(searchPaths);
        // Adwaita is set only when no fallback theme was set already, and it answers only names
        // the current theme lacks.
        if (QIcon::fallbackThemeName().isEmpty()) {
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        }
    });
}

} // namespace

std::span<const SymbolIcon> symbolIcons() {
    return table;
}

QString iconName(std::string_view symbol) {
    // An exact match in a linear search; several symbols share one icon name, e.g.
    // exclamationmark.triangle and exclamationmark.triangle.fill both give
    // dialog-warning-symbolic.
    const auto* found = std::find_if(table.begin(), table.end(), [&](const SymbolIcon& entry) {
        return entry.symbol == symbol;
    });
    if (found == table.end()) {
        return {};
    }
    return QString::fromUtf8(found->iconName.data(),
                             static_cast<qsizetype>(found->iconName.size()));
}

QIcon symbolIcon(std::string_view symbol) {
    const QString name = iconName(symbol);
    // An unknown symbol returns a null icon without running the theme setup.
    if (name.isEmpty()) {
        return {};
    }
    useAdwaitaAsFallback();
    return QIcon::fromTheme(name);
}

QIcon symbolIcon(std::string_view symbol, const QColor& tint) {
    const QIcon shape = symbolIcon(symbol);
    // A null shape, or an invalid colour such as a default-constructed QColor, returns the
    // untinted icon unchanged.
    if (shape.isNull() || !tint.isValid()) {
        return shape;
    }
    QIcon tinted;
    // Six sizes are painted, so that QIcon can pick the nearest one wherever the icon is drawn.
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = shape.pixmap(size, size);
        QPainter painter(&pixmap);
        // SourceIn keeps the shape's alpha but replaces its colour with the tint; transparent
        // pixels stay transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), tint);
        // The painter has to finish before the pixmap is added to the icon.
        painter.end();
        tinted.addPixmap(pixmap);
    }
    return tinted;
}

} // namespace stowlark
