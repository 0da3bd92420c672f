/*
 * Wraps Qt's file dialogs behind the FileDialogs interface and adds helpers for file names. A
 * proposed save name is made into one plain name that does not yet exist in the folder, and chosen
 * paths are turned into strings in the local file-system encoding. desktopFileDialogs hands out a
 * single function-local instance.
 */
#include "app/screens/kit/FileDialogs.hpp"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace stowlark {

QStringList QtFileDialogs::chooseFolders(QWidget* parent, const FolderRequest& request) {
    QFileDialog dialog(parent, request.message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // In Qt's dialog, ReadOnly removes the means of creating folders.
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateFolders);
    if (!request.prompt.isEmpty()) {
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    }
    if (request.multiple) {
        // Qt's folder mode picks one folder; its own (non-native) dialog picks several once
        // its file views allow it.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The views are looked up by Qt's internal object names, and a view that is not found
        // keeps its selection mode.
        for (const char* name : {"listView", "treeView"}) {
            if (auto* view = dialog.findChild<QAbstractItemView*>(QLatin1String(name))) {
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            }
        }
    }
    dialog.setDirectory(QDir::homePath());
    // A cancelled dialog gives an empty list.
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles();
}

std::optional<QString> QtFileDialogs::chooseSaveFile(QWidget* parent, const QString& proposedName,
                                                     const QString& nameFilter) {
    // The proposal is placed in the home folder with a name no file there has yet, so the dialog's
    // first suggestion names no existing file.
    const QString path = QFileDialog::getSaveFileName(
        parent, QString(), QDir::home().filePath(unusedFileName(QDir::home(), proposedName)),
        nameFilter);
    // A cancelled dialog returns an empty path.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

void QtFileDialogs::openInDefaultApplication(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Slashes become dashes so the name stays within one folder, and a leading dot becomes a dash so
// the file is not hidden: ".a/b" becomes "-a-b".
QString plainFileName(QString name) {
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (name.startsWith(QLatin1Char('.'))) {
        name[0] = QLatin1Char('-');
    }
    return name;
}

QString unusedFileName(const QDir& folder, const QString& proposedName) {
    const QString plain = plainFileName(proposedName);
    if (plain.isEmpty() || !QFileInfo::exists(folder.filePath(plain))) {
        return plain;
    }
    // "name.pdf" becomes "name (2).pdf": the suffix is the part after the last dot, unless the
    // dot starts the name.
    const qsizetype dot = plain.lastIndexOf(QLatin1Char('.'));
    // dot > 0 rules out both no dot (-1) and a leading dot, so "archive" becomes "archive (2)".
    const QString stem = dot > 0 ? plain.left(dot) : plain;
    const QString suffix = dot > 0 ? plain.mid(dot) : QString();
    // Counts up with no upper bound until a free name is found.
    for (int number = 2;; ++number) {
        const QString candidate = stem + QStringLiteral(" (%1)").arg(number) + suffix;
        if (!QFileInfo::exists(folder.filePath(candidate))) {
            return candidate;
        }
    }
}

std::vector<std::string> localPaths(const QStringList& chosen) {
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(chosen.size()));
    for (const QString& path : chosen) {
        // encodeName gives the bytes that the local file system uses for the name.
        paths.push_back(QFile::encodeName(path).toStdString());
    }
    return paths;
}

FileDialogs& desktopFileDialogs() {
    // The function-local static is made on the first call and shared by every later one.
    static QtFileDialogs dialogs;
    return dialogs;
}

} // namespace stowlark
