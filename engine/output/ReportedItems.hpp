#pragma once

#include <string>
#include <unordered_set>

namespace stowlark {

/// ReportedItems keeps the paths of the items restic reported, so that each counts once:
/// restic reports one item more than once. A backup's unreadable item comes once for each
/// phase that met it (see namesUnreadableItem); a restore names a file once for each part it
/// could not restore, and restic 0.14 and 0.18 name a file they never wrote once more, for the
/// details they could not set on it ("UtimesNano: no such file or directory", "lchown …").
class ReportedItems {
public:
    /// add notes the item's path and tells whether it was not reported before.
    bool add(const std::string& path) { return paths_.insert(path).second; }

    /// contains is whether the item's path was reported before.
    bool contains(const std::string& path) const { return paths_.contains(path); }

private:
    std::unordered_set<std::string> paths_;
};

} // namespace stowlark
