#pragma once

#include "proof/health/HealthState.hpp"

#include <QColor>
#include <QIcon>
#include <optional>
#include <string_view>

namespace stowlark {

/// trayIconSymbol is the symbol of the tray's picture: the state's shield, or a plain shield
/// while the health is not known yet.
std::string_view trayIconSymbol(std::optional<HealthState> state);

/// trayIcon is the tray's picture of the overall health: the state's shield in the panel's
/// text colour, with an emblem in the state's tint in its lower right corner, ringed in the
/// panel's own shade so that it stands out on light and dark panels alike. An unknown health
/// has the plain shield, with no emblem.
QIcon trayIcon(std::optional<HealthState> state, const QColor& panelText);

} // namespace stowlark
