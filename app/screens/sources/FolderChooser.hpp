#pragma once

#include <QStringList>
#include <functional>

class QWidget;

namespace stowlark {

/// FolderChooser asks the user for folders to back up and returns their paths in the order
/// chosen, or none when the user cancelled; tests answer it without a dialog.
using FolderChooser = std::function<QStringList(QWidget* parent)>;

/// dialogFolderChooser asks with a file dialog that selects several folders at once: Qt's own
/// dialog, since the platform's has no mode for that.
QStringList dialogFolderChooser(QWidget* parent);

} // namespace stowlark
