/*
 * Runs Qt's non-native directory dialog modally and turns an accepted selection into a list of
 * path strings. The options set the dialog's prompt, whether several folders may be picked, and
 * whether the dialog is read-only.
 */
#include "app/screens/onboarding/FolderChooser.hpp"

#include <QAbstractItemView>
#include <QFileDialog>

namespace stowlark {

std::vector<std::string> DialogFolderChooser::chooseFolders(QWidget* parent,
                                                            const Options& options) {
    QFileDialog dialog(parent, options.message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // ReadOnly is the inverse of canCreateFolders, so the dialog lets the user make a folder only
    // when the options allow it.
    dialog.setOption(QFileDialog::ReadOnly, !options.canCreateFolders);
    if (options.multipleSelection) {
        // The dialog has no mode for several folders; its own views select several items.
        // (not its sidebar of places).
        for (const char* name : {"listView", "treeView"}) {
            if (auto* view = dialog.findChild<QAbstractItemView*>(QLatin1String(name))) {
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            }
        }
    }
    std::vector<std::string> chosen;
    // Cancelling leaves the vector empty. On accept, the paths keep selectedFiles' order.
    if (dialog.exec() == QDialog::Accepted) {
        for (const QString& file : dialog.selectedFiles()) {
            chosen.push_back(file.toStdString());
        }
    }
    return chosen;
}

} // namespace stowlark
