#pragma once

#include <QString>
#include <string>
#include <vector>

class QWidget;

namespace stowlark {

/// FolderChooser asks the user for folders; tests answer it without showing a dialog.
class FolderChooser {
public:
    /// Options are the chooser's settings: its message, several folders or one, and whether
    /// the user may make a new folder in it.
    struct Options {
        QString message;
        bool multipleSelection = false;
        bool canCreateFolders = false;
    };

    virtual ~FolderChooser() = default;

    /// chooseFolders runs the chooser modally over the parent and returns the chosen folders'
    /// paths in the chooser's order; nothing when it was cancelled.
    virtual std::vector<std::string> chooseFolders(QWidget* parent, const Options& options) = 0;
};

/// DialogFolderChooser is Qt's own file dialog, in its non-native form since only that one
/// can select several folders at once.
class DialogFolderChooser final : public FolderChooser {
public:
    std::vector<std::string> chooseFolders(QWidget* parent, const Options& options) override;
};

} // namespace stowlark
