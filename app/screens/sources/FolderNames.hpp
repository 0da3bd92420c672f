#pragma once

#include <QString>

namespace stowlark {

/// FolderNames words a backed-up folder for its row.
struct FolderNames {
    FolderNames() = delete;

    /// displayName is "Home folder" for the home folder, else the last path component, else
    /// the whole path.
    static QString displayName(const QString& path, const QString& home);

    /// abbreviated is the path with a leading home folder written "~", matched on whole
    /// components only.
    static QString abbreviated(const QString& path, const QString& home);
};

} // namespace stowlark
