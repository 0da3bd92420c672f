#pragma once

#include "core/system/Environment.hpp"

#include <filesystem>
#include <string>

namespace stowlark {

/// LoginItem is the XDG autostart entry that opens Stowlark when the user logs in, so that
/// scheduled backups run without the user starting the program. Once it exists the entry is the
/// user's: the desktop's settings turn it off by editing it (Hidden=true,
/// X-GNOME-Autostart-enabled=false), so it is written only where there is none.
class LoginItem {
public:
    /// LoginItem writes "<application id>.desktop" into autostartFolder, naming program.
    LoginItem(std::filesystem::path autostartFolder, std::filesystem::path program);

    /// current is the user's autostart folder ($XDG_CONFIG_HOME/autostart, else
    /// ~/.config/autostart) and the running program.
    static LoginItem current(const Environment& environment = processEnvironment());

    /// entryPath is the autostart entry's file.
    std::filesystem::path entryPath() const;
    const std::filesystem::path& program() const { return program_; }

    /// exists is whether there is an entry, whatever it says; a link counts, even a broken one.
    bool exists() const;

    /// registerItem writes the entry where there is none, and leaves one that exists as it is;
    /// throws std::runtime_error with a description for people when it cannot.
    void registerItem() const;

    /// entryText is the desktop entry that starts program.
    std::string entryText() const;

private:
    std::filesystem::path autostartFolder_;
    std::filesystem::path program_;
};

} // namespace stowlark
