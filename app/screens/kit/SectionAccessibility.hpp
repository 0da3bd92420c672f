#pragma once

class QWidget;

namespace stowlark {

/// tellAsSection has a screen reader told the widget as a section: a group of its children
/// that says nothing of itself, as a plain widget does. Qt tells a plain widget as a filler,
/// for which Orca 43's braille line looks up a label (two round trips) at every focus below
/// it, each row of a list included; a section it passes by. Call it before the widget is first
/// shown.
void tellAsSection(QWidget* widget);

} // namespace stowlark
