#pragma once

#include "core/system/Environment.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace stowlark {

/// SandboxFileAccess answers whether the sandbox this program runs in lets it read the
/// user's files. Outside a sandbox only ordinary file permissions apply, so the answer is
/// granted; a Flatpak answers from its own record, a Snap from its home interface.
namespace SandboxFileAccess {

enum class Answer { granted, denied, unknown };

/// Sandbox is where the answer is looked for: the root under which a Flatpak keeps its
/// record, the environment that names a Snap, and the tool a Snap asks.
struct Sandbox {
    std::filesystem::path root = "/";
    Environment environment = processEnvironment();
    std::string snapctl = "snapctl";
};

/// Kind is the sandbox the program runs in.
enum class Kind { none, flatpak, snap };

/// kind: a Flatpak record below root, else $SNAP, else none.
Kind kind(const Sandbox& sandbox);

/// flatpakRecord is the file a Flatpak sandbox describes itself in, below root.
std::filesystem::path flatpakRecord(const std::filesystem::path& root);

/// flatpakFilesystemsGrantHome is whether a record's [Context] filesystems entry lets the
/// program read the home folder (host or home, read-only or not, and not taken back).
bool flatpakFilesystemsGrantHome(const std::string& record);

/// flatpakApplicationID is the [Application] name of the Flatpak record below root.
std::optional<std::string> flatpakApplicationID(const std::filesystem::path& root);

/// flatpakReference is the running Flatpak's reference, app/<name>/<arch>/<branch>, from the
/// record below root; nothing where the record lacks one of them.
std::optional<std::string> flatpakReference(const std::filesystem::path& root);

/// answer reads the sandbox anew on every call; unknown only where the check itself fails
/// (an unreadable record, a tool that cannot run or answers neither yes nor no).
Answer answer(const Sandbox& sandbox = {});

} // namespace SandboxFileAccess

} // namespace stowlark
