/*
 * Maps the symbol names the screens use to symbolic icons of a freedesktop icon theme, and names
 * the theme that holds them. symbolPixmap asks freedesktopIconName for the icon behind a symbol,
 * and useSymbolTheme installs symbolThemeName as the theme or its fallback. Several symbols share
 * one icon, such as the three checkmark variants all using the same default emblem. A symbol
 * absent from the table has no icon, so drawSymbol paints nothing for it.
 */
#include "app/screens/kit/SymbolNames.hpp"

#include <utility>

namespace stowlark {

namespace {
// Every symbol a screen names, beside the symbolic icon of the same shape or meaning.
constexpr std::pair<std::string_view, std::string_view> table[] = {
    {"arrow.right", "go-next-symbolic"},
    {"checkmark.circle.fill", "emblem-default-symbolic"},
    {"checkmark.seal", "emblem-default-symbolic"},
    {"checkmark.seal.fill", "emblem-default-symbolic"},
    {"checkmark.shield", "security-high-symbolic"},
    {"chevron.left", "go-previous-symbolic"},
    {"clock", "appointment-soon-symbolic"},
    {"clock.arrow.circlepath", "document-open-recent-symbolic"},
    {"diamond.fill", "media-record-symbolic"},
    {"doc", "text-x-generic-symbolic"},
    {"doc.text.fill", "text-x-generic-symbolic"},
    {"exclamationmark.circle.fill", "emblem-important-symbolic"},
    {"exclamationmark.octagon", "dialog-error-symbolic"},
    {"exclamationmark.shield", "security-medium-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"externaldrive", "drive-harddisk-symbolic"},
    {"externaldrive.badge.plus", "drive-harddisk-symbolic"},
    {"flame", "starred-symbolic"},
    {"folder", "folder-symbolic"},
    {"folder.badge.plus", "folder-new-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"hand.raised", "preferences-system-privacy-symbolic"},
    {"icloud.slash", "network-offline-symbolic"},
    {"link", "insert-link-symbolic"},
    {"linktarget", "insert-link-symbolic"},
    {"lock.doc", "channel-secure-symbolic"},
    {"lock.shield", "security-high-symbolic"},
    {"lock.shield.fill", "security-high-symbolic"},
    {"minus.circle", "list-remove-symbolic"},
    {"plus", "list-add-symbolic"},
    {"questionmark.circle", "dialog-question-symbolic"},
    {"shield.lefthalf.filled", "security-medium-symbolic"},
    {"shippingbox", "package-x-generic-symbolic"},
    {"slash.circle", "action-unavailable-symbolic"},
    {"square.and.arrow.up", "document-send-symbolic"},
    {"square.fill", "checkbox-checked-symbolic"},
    {"square.grid.2x2", "view-grid-symbolic"},
    {"text.alignleft", "format-justify-left-symbolic"},
    {"xmark.circle.fill", "process-stop-symbolic"},
    {"xmark.diamond.fill", "process-stop-symbolic"},
    {"xmark.octagon.fill", "dialog-error-symbolic"},
    {"xmark.seal.fill", "dialog-error-symbolic"},
    {"xmark.shield", "security-low-symbolic"},
};
} // namespace

std::optional<QString> freedesktopIconName(std::string_view symbol) {
    // A linear scan of a small table; the first entry whose name matches wins.
    for (const auto& [name, icon] : table) {
        // The match is exact and case-sensitive: "checkmark.circle" finds nothing, though
        // "checkmark.circle.fill" does.
        if (name == symbol) {
            // The length is passed since a string_view need not end in a null character;
            // "checkmark.circle.fill" gives "emblem-default-symbolic".
            return QString::fromLatin1(icon.data(), static_cast<qsizetype>(icon.size()));
        }
    }
    // An unknown symbol makes symbolPixmap and symbolIcon return null, and drawSymbol draw
    // nothing.
    return std::nullopt;
}

// useSymbolTheme makes this the theme when Qt has none, else only the fallback behind the current
// theme.
QString symbolThemeName() {
    return QStringLiteral("Adwaita");
}

} // namespace stowlark
