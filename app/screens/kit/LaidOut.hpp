#pragma once

class QWidget;

namespace stowlark {

/// showLaidOut shows a widget just added to a visible page and lays the page out at once.
/// Left to the event loop, the widget would be shown by a queued call and placed by a posted
/// layout request, and a frame could be painted in between: the widget it replaces gone, the
/// new one not yet there or at its default geometry over its neighbours.
void showLaidOut(QWidget* widget);

} // namespace stowlark
