#pragma once

// A FileDialogs that answers every dialog from the test and records what was asked and opened,
// so that screens with file dialogs are tested without showing one.
#include "app/screens/kit/FileDialogs.hpp"

#include <functional>
#include <vector>

namespace stowlark::test {

class FakeFileDialogs : public FileDialogs {
public:
    /// folders answers the next folder dialogs; empty is a cancelled dialog.
    QStringList folders;
    /// saveFile answers the next save dialogs; nothing is a cancelled dialog.
    std::optional<QString> saveFile;

    /// whileShown runs inside every dialog, as the events a real dialog's own loop handles.
    std::function<void()> whileShown;

    std::vector<FolderRequest> folderRequests;
    QStringList proposedNames;
    QStringList nameFilters;
    QStringList opened;

    QStringList chooseFolders(QWidget*, const FolderRequest& request) override {
        folderRequests.push_back(request);
        if (whileShown) {
            whileShown();
        }
        return folders;
    }
    std::optional<QString> chooseSaveFile(QWidget*, const QString& proposedName,
                                          const QString& nameFilter) override {
        proposedNames.append(proposedName);
        nameFilters.append(nameFilter);
        if (whileShown) {
            whileShown();
        }
        return saveFile;
    }
    void openInDefaultApplication(const QString& path) override { opened.append(path); }
};

} // namespace stowlark::test
