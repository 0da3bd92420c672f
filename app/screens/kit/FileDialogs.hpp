#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

class QDir;
class QWidget;

namespace stowlark {

/// FileDialogs is the seam to the desktop's file dialogs and its default applications, so that
/// tests answer a dialog without showing it.
class FileDialogs {
public:
    /// FolderRequest is what a folder dialog asks for.
    struct FolderRequest {
        QString message;
        QString prompt;
        bool multiple = false;
        bool canCreateFolders = false;
    };

    virtual ~FileDialogs() = default;

    /// chooseFolders runs a modal folder dialog; the chosen folders' paths in the dialog's
    /// order, none when cancelled.
    virtual QStringList chooseFolders(QWidget* parent, const FolderRequest& request) = 0;

    /// chooseSaveFile runs a modal save dialog proposing the file name (made unused, see
    /// unusedFileName) and, unless empty, only
    /// the kind of file the name filter allows ("PDF document (*.pdf)"); the chosen path,
    /// nothing when cancelled.
    virtual std::optional<QString> chooseSaveFile(QWidget* parent, const QString& proposedName,
                                                  const QString& nameFilter) = 0;

    /// openInDefaultApplication opens the file in the user's application for its kind.
    virtual void openInDefaultApplication(const QString& path) = 0;
};

/// QtFileDialogs shows Qt's file dialogs and opens files through the desktop services.
class QtFileDialogs : public FileDialogs {
public:
    QStringList chooseFolders(QWidget* parent, const FolderRequest& request) override;
    std::optional<QString> chooseSaveFile(QWidget* parent, const QString& proposedName,
                                          const QString& nameFilter) override;
    void openInDefaultApplication(const QString& path) override;
};

/// plainFileName is a proposed file name that cannot name another folder: each "/" and a
/// leading dot become "-", so a name typed by the user proposes a visible file in the folder
/// the dialog opens on.
QString plainFileName(QString name);

/// unusedFileName is the plain proposed name, or, when a file of that name is in the folder
/// already, the first of "name (2).pdf", "name (3).pdf"… that is not. A save dialog that
/// proposes an existing name asks whether to replace it, and its default answer keeps the old
/// file: a new recovery sheet saved with Return would be lost while the old one stayed.
QString unusedFileName(const QDir& folder, const QString& proposedName);

/// localPaths are the chosen paths as the file system names them.
std::vector<std::string> localPaths(const QStringList& chosen);

/// desktopFileDialogs is the application's one QtFileDialogs.
FileDialogs& desktopFileDialogs();

} // namespace stowlark
