#pragma once

namespace stowlark {

/// applicationID names Stowlark to the desktop: the launcher entry, its icons, the autostart
/// entry and the notifications all go by it. The build sets it, in one place.
extern const char* const applicationID;

/// windowClass is the class of Stowlark's windows, which the launcher entry names so that the
/// desktop groups the windows under it.
extern const char* const windowClass;

} // namespace stowlark
