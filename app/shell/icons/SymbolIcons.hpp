#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <span>
#include <string_view>

namespace stowlark {

/// SymbolIcon pairs a symbol name that the windows and the tray use with the freedesktop icon
/// that draws it.
struct SymbolIcon {
    std::string_view symbol;
    std::string_view iconName;
};

/// symbolIcons is the one table from symbol names to icon names of the Adwaita theme.
std::span<const SymbolIcon> symbolIcons();

/// iconName is the freedesktop icon name of a symbol; empty for a symbol the table lacks.
QString iconName(std::string_view symbol);

/// symbolIcon is the themed icon of a symbol, found in the desktop's theme or else in
/// Adwaita, which stands in wherever the desktop's theme lacks an icon and offscreen, where
/// there is no desktop theme at all. A null icon for a symbol the table lacks.
QIcon symbolIcon(std::string_view symbol);

/// symbolIcon in a colour: the icon's shape filled with `tint`, such as the palette's text
/// colour, since Qt draws a theme's symbolic icons in their one built-in grey whatever the
/// palette. Redo it when the palette changes.
QIcon symbolIcon(std::string_view symbol, const QColor& tint);

} // namespace stowlark
