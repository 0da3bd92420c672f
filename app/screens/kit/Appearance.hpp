#pragma once

class QPalette;

namespace stowlark {

/// Appearance is the light or dark look that every colour of the screens follows.
enum class Appearance { light, dark };

/// appearanceOf is dark when the palette's window colour is darker than its text, light in
/// every other case; Qt 6.4 offers no colour-scheme hint of its own.
Appearance appearanceOf(const QPalette& palette);

} // namespace stowlark
