#pragma once

#include <QString>

class QFont;
class QMessageBox;

namespace stowlark {

/// shownWindowTitle is a window's title as the desktop shows it: Qt adds the application's
/// display name after an em dash.
QString shownWindowTitle(const QString& title, const QString& applicationName);

/// titleBarWidth is the width a title bar needs to show the title whole in the given font,
/// with room for the window's buttons at both ends.
int titleBarWidth(const QString& shownTitle, const QFont& font);

/// fitToTitle widens a message box, once its title and texts are set, so that the desktop
/// shows its whole title; a message box sizes itself to its texts alone and would cut it.
void fitToTitle(QMessageBox& box);

} // namespace stowlark
