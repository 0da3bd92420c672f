#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// FullDiskAccess finds out, by reading rather than asking, whether Stowlark and its backup
/// engine can read the folders that macOS guards behind its Full Disk Access permission, and
/// holds the texts that explain it. Nothing is cached: every call tests the file system anew.
namespace FullDiskAccess {

enum class Status { granted, denied, unknown };

/// isUsable is true for granted only.
inline bool isUsable(Status status) {
    return status == Status::granted;
}

/// privacyDatabasePaths are the user's and then the system-wide privacy database.
const std::vector<std::filesystem::path>& privacyDatabasePaths();

/// status reads one byte of the first readable privacy database: granted when one is read,
/// denied when one exists but none can be read, unknown when none exists.
Status status();
/// status over the given databases, in order.
Status status(const std::vector<std::filesystem::path>& databases);

/// protectedUserData are the guarded folders under home, in a fixed order.
std::vector<std::filesystem::path> protectedUserData(const std::filesystem::path& home);

/// unreadableUserData are the guarded folders that exist but cannot be read, in order.
std::vector<std::filesystem::path> unreadableUserData(const std::filesystem::path& home);

/// engineProbePath is the first privacy database that exists, if any.
std::optional<std::filesystem::path>
engineProbePath(const std::vector<std::filesystem::path>& databases = privacyDatabasePaths());

/// Probe tells whether the backup engine could read the path.
using Probe = std::function<bool(const std::filesystem::path&)>;

/// verifyEngineInheritsAccess runs the probe on the given path (else engineProbePath over
/// databases): granted when it read it, denied when not, unknown without a path to probe.
Status verifyEngineInheritsAccess(
    const std::optional<std::filesystem::path>& probePath, const Probe& runProbe,
    const std::vector<std::filesystem::path>& databases = privacyDatabasePaths());

/// consequenceExplanation is the paragraph on what the unreadable folders mean for backups.
std::string consequenceExplanation(const std::vector<std::filesystem::path>& unreadable);

inline constexpr std::string_view engineMismatchExplanation =
    "Stowlark can read your protected files but its backup engine cannot, which usually means "
    "the app was moved or copied after Full Disk Access was granted. Remove Stowlark from the "
    "Full Disk Access list in System Settings and add it again from where it is now.";

inline constexpr std::string_view manualInstructions =
    "1. Open System Settings.\n"
    "2. Go to Privacy & Security, then Full Disk Access.\n"
    "3. Turn on the switch next to Stowlark. Add it with + if it is not listed.\n"
    "4. Come back here — Stowlark rechecks automatically.";

inline constexpr std::array<std::string_view, 2> settingsURLs = {
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_AllFiles",
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles",
};

} // namespace FullDiskAccess

} // namespace stowlark
