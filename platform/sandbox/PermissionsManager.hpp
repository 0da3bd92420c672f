#pragma once

#include "platform/sandbox/SandboxFileAccess.hpp"

#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// PermissionsManager finds a program of the desktop that shows a sandboxed application's
/// permissions and can give it access to the user's files, and the command that opens it,
/// at Stowlark where the program takes an application to show. Linux has no
/// desktop-neutral link to such a page, so where none is installed there is none to open.
namespace PermissionsManager {

/// Opener is one way to open a permissions page: the button's title, the program (an
/// absolute path) and its arguments.
struct Opener {
    std::string title;
    std::string program;
    std::vector<std::string> arguments;

    bool operator==(const Opener&) const = default;
};

/// find answers the first permissions program that can change this sandbox's access to the
/// user's files and is installed: for a Flatpak, KDE's Flatpak permissions module or
/// Flatseal (the desktop's own first); for a Snap, GNOME Settings' Applications panel under
/// GNOME. Programs are looked for on $PATH and known by the desktop entries they install
/// under the XDG data folders. Nothing outside a sandbox, or where none is installed.
std::optional<Opener> find(const SandboxFileAccess::Sandbox& sandbox);

} // namespace PermissionsManager

} // namespace stowlark
