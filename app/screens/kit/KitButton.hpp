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

} // namespace stowlark
