#pragma once

#include <QString>
#include <optional>
#include <string_view>

namespace stowlark {

/// freedesktopIconName is the icon of the freedesktop theme that stands for a system symbol
/// named by the screens ("checkmark.circle.fill"); nothing for a symbol the table lacks.
std::optional<QString> freedesktopIconName(std::string_view symbol);

/// symbolThemeName is the icon theme that holds every icon of the table; it is installed as
/// the fallback theme, since offscreen and on bare desktops Qt has no theme of its own.
QString symbolThemeName();

} // namespace stowlark
