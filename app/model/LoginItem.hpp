#pragma once

#include "core/system/Environment.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace stowlark {

/// LoginItem is the XDG autostart entry that opens Stowlark when the user logs in, so that
/// scheduled backups run without the user starting the program. Once it exists the entry is the
/// user's: the desktop's settings turn it off by editing it (Hidden=true,
/// X-GNOME-Autostart-enabled=false), so it is written only where there is none, and only
/// its Exec key is ever brought up to date, in an entry still in the form the program writes.
class LoginItem {
public:
    /// loginArgument is what the entry passes the program, by which it knows a start at login
    /// (which stays in the tray) from a start by the user (which opens the window).
    static constexpr std::string_view loginArgument = "--login";

    /// Standing is what the entry found is to the running program.
    enum class Standing {
        /// There is no entry.
        missing,
        /// The user turned it off (Hidden, X-GNOME-Autostart-enabled).
        turnedOff,
        /// Not in the form the program writes: a link, unreadable, another command, a TryExec.
        usersOwn,
        /// Ours, and it starts this program at login.
        current,
        /// Ours and on, naming this program without the login argument, as entries written
        /// before that argument do.
        withoutLoginArgument,
        /// Ours and on, naming a program that no longer exists: the tree was moved or removed.
        stale,
        /// Ours, naming a program that exists elsewhere: another installation's.
        otherInstallation,
    };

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

    /// standing reads the entry that exists, if any.
    Standing standing() const;

    /// update rewrites the Exec key of an entry that is withoutLoginArgument or stale, so that
    /// it starts this program at login; every other line stays as it was. Throws
    /// std::runtime_error with a description for people when it cannot.
    void update() const;

    /// entryText is the desktop entry that starts program at login.
    std::string entryText() const;

private:
    std::filesystem::path autostartFolder_;
    std::filesystem::path program_;
};

} // namespace stowlark
