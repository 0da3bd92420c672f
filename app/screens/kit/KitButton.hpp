#pragma once

#include <QString>

class QPushButton;

namespace stowlark {

/// makeButton is a push button that Return does not press unless it is the dialog's default:
/// only the primary action answers Return.
QPushButton* makeButton(const char* objectName, const QString& title);

/// makeDefaultInWindow makes the button the default one, pressed by Return anywhere in its
/// window while it is shown; setDefault alone acts only inside a dialog.
void makeDefaultInWindow(QPushButton* button);

/// makeDefaultInDialog makes the button its dialog's default whenever it is shown: Return on
/// any control of the dialog that does not use Return itself presses it, wherever the focus
/// went before. A hidden one gives the role up, so that the button shown in its place holds
/// it; the focus passing over the button changes nothing.
void makeDefaultInDialog(QPushButton* button);

} // namespace stowlark
