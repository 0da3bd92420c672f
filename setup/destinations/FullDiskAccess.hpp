#pragma once

#include "platform/sandbox/SandboxFileAccess.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// FullDiskAccess finds out whether Stowlark and its backup engine may read the user's files,
/// and holds the texts that explain how to let them. On this system only a sandbox (Flatpak
/// or Snap) withholds them; outside one the answer is granted. Nothing is cached: every call
/// reads the sandbox anew.
namespace FullDiskAccess {

enum class Status { granted, denied, unknown };

using Sandbox = SandboxFileAccess::Sandbox;

/// isUsable is true for granted only.
inline bool isUsable(Status status) {
    return status == Status::granted;
}

/// applicationID names the application to the sandbox tools where the sandbox does not.
/// It is the application's one identifier, which the build sets.
extern const std::string_view applicationID;

/// status asks the sandbox: granted outside one, granted or denied from a sandbox's own
/// record, unknown where that record cannot be read.
Status status(const Sandbox& sandbox = {});

/// protectedUserData are the user's own folders under home, in a fixed order.
std::vector<std::filesystem::path> protectedUserData(const std::filesystem::path& home);

/// unreadableUserData are the protected folders that exist but cannot be read, in order.
/// Where the sandbox denies access it hides them, so all of them are reported: their
/// absence from its view proves nothing.
std::vector<std::filesystem::path> unreadableUserData(const std::filesystem::path& home,
                                                      Status status = Status::unknown);

/// engineProbePath is the folder the engine is asked to read: the home folder, when it
/// exists.
std::optional<std::filesystem::path> engineProbePath(const std::filesystem::path& home);

/// Probe tells whether the backup engine could read the path.
using Probe = std::function<bool(const std::filesystem::path&)>;

/// verifyEngineInheritsAccess runs the probe on the given path (else engineProbePath of
/// home): granted when it read it, denied when not, unknown without a path to probe.
Status verifyEngineInheritsAccess(const std::optional<std::filesystem::path>& probePath,
                                  const Probe& runProbe, const std::filesystem::path& home);

/// consequenceExplanation is the paragraph on what the unreadable folders mean for backups.
std::string consequenceExplanation(const std::vector<std::filesystem::path>& unreadable);

/// engineMismatchExplanation says what it means that only Stowlark, not its engine, reads
/// the user's files.
inline constexpr std::string_view engineMismatchExplanation =
    "Stowlark can read your files but its backup engine cannot, which usually means the "
    "engine runs with fewer permissions than Stowlark itself. Give Stowlark access to your "
    "files again, then restart it.";

/// manualInstructions are the steps that give this sandbox access to the user's files.
std::string manualInstructions(const Sandbox& sandbox = {});

} // namespace FullDiskAccess

} // namespace stowlark
