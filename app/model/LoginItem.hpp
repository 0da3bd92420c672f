#pragma once

#include "core/system/Environment.hpp"

#include <filesystem>
#include <string>

namespace stowlark {

/// LoginItem is the XDG autostart entry that opens Stowlark when the user logs in, so that
/// scheduled backups run without the user starting the program.
class LoginItem {
public:
    /// LoginItem writes "stowlark.desktop" into autostartFolder, naming program.
    LoginItem(std::filesystem::path autostartFolder, std::filesystem::path program);

    /// current is the user's autostart folder ($XDG_CONFIG_HOME/autostart, else
    /// ~/.config/autostart) and the running program.
    static LoginItem current(const Environment& environment = processEnvironment());

    /// entryPath is the autostart entry's file.
    std::filesystem::path entryPath() const { return autostartFolder_ / "stowlark.desktop"; }
    const std::filesystem::path& program() const { return program_; }

    /// isEnabled is whether the entry exists and is exactly the one register writes.
    bool isEnabled() const;

    /// registerItem writes the entry, replacing any other; throws std::runtime_error with a
    /// description for people when it cannot.
    void registerItem() const;

    /// entryText is the desktop entry that starts program.
    std::string entryText() const;

private:
    std::filesystem::path autostartFolder_;
    std::filesystem::path program_;
};

} // namespace stowlark
