#pragma once

#include "core/system/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace stowlark {

struct ResticNode;

/// BrowsedItem is one file, folder or other entry of a snapshot's tree as the restore screen
/// shows it and the restore coordinator receives it; its identity is storedPath.
struct BrowsedItem {
    /// storedPath is the entry's absolute path inside the snapshot, as restic reports it.
    std::string storedPath;
    /// displayPath is storedPath as the browser's display-path function shows it.
    std::string displayPath;
    /// name is the last path component.
    std::string name;
    /// isDirectory is true exactly when restic's type is "dir".
    bool isDirectory = false;
    std::optional<std::int64_t> size;
    std::optional<Date> modified;
    /// permissions is restic's permissions text, such as "-rw-r--r--".
    std::optional<std::string> permissions;
    std::optional<std::string> symlinkTarget;
    /// typeIsSymlink is true exactly when restic's type is "symlink": restic 0.14 names no
    /// link target for a link.
    bool typeIsSymlink = false;

    BrowsedItem() = default;
    /// BrowsedItem is made from a node and the display path of its path, field by field.
    BrowsedItem(ResticNode node, std::string displayPath);

    const std::string& id() const { return storedPath; }
    /// isSymlink is true when restic's type is "symlink" or the node had a link target.
    bool isSymlink() const { return typeIsSymlink || symlinkTarget.has_value(); }

    bool operator==(const BrowsedItem&) const = default;
};

} // namespace stowlark
