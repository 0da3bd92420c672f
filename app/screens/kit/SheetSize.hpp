#pragma once

#include <QSize>

class QWidget;

namespace stowlark {

/// sheetFrameAllowance is the room a sheet leaves on its screen for the window frame and title
/// bar the window manager adds around it.
inline constexpr QSize sheetFrameAllowance(24, 64);

/// fittedSheetSize is the size a sheet is drawn at: its own size, made smaller in each
/// direction where the screen's available area, less the frame allowance, is smaller. The
/// sheet's content scrolls inside; its footer and buttons stay on the screen.
QSize fittedSheetSize(QSize preferred, QSize available);

/// fitSheetToScreen fixes the sheet at fittedSheetSize on the screen of `over` (the sheet's
/// own screen when `over` is null), and again whenever the sheet moves to another screen or
/// that screen's available area changes.
void fitSheetToScreen(QWidget* sheet, QSize preferred, const QWidget* over = nullptr);

} // namespace stowlark
