#pragma once

namespace stowlark {

/// pressFocusedButtonsOnReturn makes Return (and Enter) on a focused push or tool button press
/// that button, in every window, as Space does. Qt hands Return on a button that is not its
/// dialog's default on to the window, where it would press the default button or run the
/// screen's default action instead of the one the keyboard is on. Called once, after the
/// application is made.
void pressFocusedButtonsOnReturn();

} // namespace stowlark
