#pragma once

namespace stowlark {

/// nameApplication gives the running application the names the desktop knows it by: its
/// name (which also names its settings and, on X11, its windows' class), its display name, and
/// its launcher entry, by which Wayland desktops group its windows and notifications. Call it
/// once the application object exists, before any window is shown.
void nameApplication();

} // namespace stowlark
