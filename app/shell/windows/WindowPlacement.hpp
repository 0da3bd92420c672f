#pragma once

#include <QRect>
#include <optional>

class QWidget;

namespace stowlark {

/// placedOver is where a window of the given frame size opens: centred over the anchor
/// window's frame when there is one, else over the available area, and moved and, where
/// it must, shrunk so that all of it lies inside the available area.
QRect placedOver(QSize frame, const std::optional<QRect>& anchor, const QRect& available);

/// placeOver moves a window that is about to open over the anchor, when the anchor is
/// shown, on the anchor's screen; else onto its own screen's middle.
void placeOver(QWidget& window, const QWidget* anchor);

/// closesOnEscapeAndCtrlW lets the keyboard close the window as desktops expect.
void closesOnEscapeAndCtrlW(QWidget& window);

} // namespace stowlark
