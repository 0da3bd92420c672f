#pragma once

class QWidget;

namespace stowlark {

/// firstControl is the first widget inside `within`, in the window's tab order, that Tab can
/// reach: enabled, not hidden and taking focus by Tab. Nothing when there is none.
QWidget* firstControl(QWidget* within);

/// focusFirstControl gives the focus to the first control inside `within`, else to `fallback`,
/// so that a step or sheet that replaced its content starts at its first control rather than
/// wherever the focus was left.
void focusFirstControl(QWidget* within, QWidget* fallback = nullptr);

} // namespace stowlark
