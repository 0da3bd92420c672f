#pragma once

#include "core/system/Environment.hpp"

#include <filesystem>

namespace stowlark {

/// UserFolders are the user's standard folders where the XDG base-directory and user-directory
/// rules put them; every operation reads the environment anew, creates nothing and never fails.
struct UserFolders {
    UserFolders() = delete;

    /// home is $HOME, else the home folder of the user's account, else "/".
    static std::filesystem::path home(const Environment& environment = processEnvironment());

    /// applicationSupport is $XDG_DATA_HOME, else home + ".local/share".
    static std::filesystem::path
    applicationSupport(const Environment& environment = processEnvironment());

    /// caches is $XDG_CACHE_HOME, else home + ".cache".
    static std::filesystem::path caches(const Environment& environment = processEnvironment());

    /// desktop is the XDG_DESKTOP_DIR line of "user-dirs.dirs" in $XDG_CONFIG_HOME (else
    /// home + ".config"), else home + "Desktop".
    static std::filesystem::path desktop(const Environment& environment = processEnvironment());

    /// temporary is $TMPDIR, else "/tmp".
    static std::filesystem::path temporary(const Environment& environment = processEnvironment());
};

} // namespace stowlark
