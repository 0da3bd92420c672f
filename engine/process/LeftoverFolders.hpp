#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace stowlark {

/// LeftoverFolders names the folders a run makes for itself (a password channel's, a drill's
/// scratch folder, a drill's or a check's own cache) after the process that makes them, and
/// removes those that a process killed before it could remove them left behind. A folder is
/// named "<prefix><process>-…"; it is left behind once that process no longer runs.
class LeftoverFolders {
public:
    /// ownedPrefix is the start of the name of a folder of the kind `prefix` that this
    /// process makes: the prefix, this process's identifier and "-".
    static std::string ownedPrefix(std::string_view prefix);

    /// remove removes, from `parent`, the folders of the kind `prefix` whose process no
    /// longer runs, with everything in them: only real folders (never a link, whose target is
    /// never touched) owned by this user; a link inside is removed, never followed, and a file
    /// system mounted inside is left, and the folders around it with it. Never fails; answers
    /// how many folders it removed.
    static int remove(const std::filesystem::path& parent, std::string_view prefix) noexcept;
};

} // namespace stowlark
