/*
 * Opens Qt's own folder dialog at the home folder, with its views switched to extended selection
 * so several folders can be picked at once. It returns the chosen paths, or an empty list on
 * cancel.
 */
#include "app/screens/sources/FolderChooser.hpp"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>

namespace stowlark {

QStringList dialogFolderChooser(QWidget* parent) {
    QFileDialog dialog(parent, QStringLiteral("Choose folders to back up"), QDir::homePath());
    // Set before the lookups below: only Qt's own dialog has child views to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    // The dialog's list and tree select one folder unless told otherwise.
    for (const char* name : {"listView", "treeView"}) {
        // A view not found under its name stays in single selection.
        if (auto* view = dialog.findChild<QAbstractItemView*>(QLatin1String(name))) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles();
}

} // namespace stowlark
