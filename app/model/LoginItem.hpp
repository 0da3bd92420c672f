#pragma once

#include "core/system/Environment.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// LoginItem is the XDG autostart entry that opens Stowlark when the user logs in, so that
/// scheduled backups run without the user starting the program. Once it exists the entry is the
/// user's: the desktop's settings turn it off by editing it (Hidden=true,
/// X-GNOME-Autostart-enabled=false), so it is written only where there is none, and only
/// its Exec key is ever brought up to date, in an entry that is the program's: one that
/// carries the program's own key, or one in the earlier form that the settings remember
/// writing. A copy of the launcher entry, or an entry the user took the login argument out of,
/// is the user's.
class LoginItem {
public:
    /// loginArgument is what the entry passes the program, by which it knows a start at login
    /// (which stays in the tray) from a start by the user (which opens the window).
    static constexpr std::string_view loginArgument = "--login";

    /// ownKey is the key, set to true, by which an entry the program wrote is known as its own.
    static constexpr std::string_view ownKey = "X-Stowlark-Login";

    /// Standing is what the entry found is to the running program.
    enum class Standing {
        /// There is no entry.
        missing,
        /// The user turned it off (Hidden, X-GNOME-Autostart-enabled).
        turnedOff,
        /// Not the program's: a link, unreadable, another command, a TryExec, an entry without
        /// the program's key that the settings do not remember or that the program never
        /// wrote in that form, or one with the key that the user took the login argument out of.
        usersOwn,
        /// Ours, and it starts this program at login.
        current,
        /// Ours and on, naming this program without the login argument, as entries written
        /// before that argument (and before the key) do.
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

    /// standing reads the entry that exists, if any. writtenFor lists the programs (paths in
    /// lexically normal form) for which the settings remember writing the entry: an entry
    /// without the program's key is the program's only when it names one of them.
    Standing standing(const std::vector<std::string>& writtenFor = {}) const;

    /// update rewrites the Exec key of an entry that is withoutLoginArgument or stale, so that
    /// it starts this program at login, and adds the program's key after it where it is
    /// missing; every other line stays as it was. The entry is read once, judged and rewritten
    /// from that reading. Throws std::runtime_error with a description for people when it
    /// cannot.
    void update(const std::vector<std::string>& writtenFor = {}) const;

    /// entryText is the desktop entry that starts program at login.
    std::string entryText() const;

private:
    struct Found;
    Found find(const std::vector<std::string>& writtenFor) const;

    std::filesystem::path autostartFolder_;
    std::filesystem::path program_;
};

} // namespace stowlark
