#pragma once

#include "proof/health/HealthState.hpp"

#include <QColor>
#include <QIcon>

namespace stowlark {

/// trayIcon is the tray's picture of the overall health: the state's shield in the panel's
/// text colour, with an emblem in the state's tint in its lower right corner, ringed in the
/// panel's own shade so that it stands out on light and dark panels alike.
QIcon trayIcon(HealthState state, const QColor& panelText);

} // namespace stowlark
