#pragma once

#include <QString>

class QPushButton;

namespace stowlark {

/// makeButton is a push button that Return does not press unless it is the dialog's default:
/// only the primary action answers Return.
QPushButton* makeButton(const char* objectName, const QString& title);

} // namespace stowlark
