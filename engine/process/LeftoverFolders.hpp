#pragma once

#include "engine/process/FileHandle.hpp"

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace stowlark {

/// LeftoverFolders names the folders a run makes for itself (a drill's scratch folder, a
/// drill's or a check's own cache) after the computer and the process that make them, and
/// removes those that a process killed before it could remove them left behind. A folder is
/// named "<prefix><computer>@<process>-…". The cache folders may lie in a home shared by
/// several computers, where another computer's process identifiers mean nothing here: a
/// folder also holds a lock file whose lock its owner keeps while it runs.
class LeftoverFolders {
public:
    /// lockFileName is the file in an owned folder whose lock its owner holds.
    static constexpr std::string_view lockFileName = "owner.lock";

    /// ownedPrefix is the start of the name of a folder of the kind `prefix` that this
    /// process makes: the prefix, this computer's name, "@", this process's identifier and "-".
    static std::string ownedPrefix(std::string_view prefix);

    /// ownedPrefix is that start for the process `process` of the computer named `host`; a
    /// character a file name or the "@" could not carry reads as "_".
    static std::string ownedPrefix(std::string_view prefix, std::string_view host, pid_t process);

    /// hold makes the lock file in `folder` and takes its lock, kept until the handle closes;
    /// the handle is closed when either cannot be done (the folder is then told by its name
    /// alone).
    static FileHandle hold(const std::filesystem::path& folder);

    /// remove removes, from `parent`, the folders of the kind `prefix` that this computer's
    /// processes left, with everything in them: named after this computer and a process that
    /// no longer runs here, and with no lock held on their lock file (taken without waiting,
    /// and kept while the folder is removed). A folder named "<prefix><process>-…", as earlier
    /// versions named them after the process alone, may be a running copy's on another
    /// computer: it goes only once its process is gone here and the folder has not changed
    /// for a day. Only real folders (never a link, whose target is never touched) owned by
    /// this user are removed; a link inside is removed, never followed, and a file system
    /// mounted inside is left, and the folders around it with it. A stop leaves the rest for
    /// a later start. Never fails; answers how many folders it removed.
    static int remove(const std::filesystem::path& parent, std::string_view prefix,
                      std::stop_token stopToken = {}) noexcept;
};

} // namespace stowlark
