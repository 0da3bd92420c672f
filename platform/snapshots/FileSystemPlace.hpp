#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// FileSystemPlace is where a path lies: the device the system numbers its file system
/// with, and on btrfs the root of its subvolume and the identity of the whole file system.
/// Each btrfs subvolume has a device number of its own; the identity is shared by all.
struct FileSystemPlace {
    std::uint64_t device = 0;
    bool isBtrfs = false;
    /// subvolumeRoot is the folder through which the path's subvolume is reached; empty
    /// unless btrfs and the path's topmost folder on that device is a subvolume's root.
    std::filesystem::path subvolumeRoot;
    /// fileSystemID is the btrfs file system's UUID as 32 hexadecimal digits; empty
    /// unless btrfs and the system answered it.
    std::string fileSystemID;
    /// subvolumeOwner is the user who owns the subvolume's root; nothing without one.
    std::optional<std::uint32_t> subvolumeOwner;
    /// mountOptions are the options of the mount the path lies on, the mount's own and
    /// then the file system's ("ro", "user_subvol_rm_allowed", …); empty for a btrfs place
    /// whose mount could not be read, and not read elsewhere.
    std::vector<std::string> mountOptions;

    bool operator==(const FileSystemPlace&) const = default;

    /// of describes the nearest existing folder at or above the path (a relative path
    /// counts from the working folder), resolving symbolic links; nothing when even that
    /// cannot be read.
    static std::optional<FileSystemPlace> of(const std::filesystem::path& path);
};

/// mountOptionsOf are the options of the mount that holds the resolved path, read from a
/// mount table in the format of /proc/self/mountinfo; empty when none holds it.
std::vector<std::string> mountOptionsOf(const std::filesystem::path& resolvedPath,
                                        const std::string& mountTable);

/// hasOwnDevice is true when the folder and its parent carry different device numbers, as
/// a mount point or a btrfs subvolume does; false when either cannot be read.
bool hasOwnDevice(const std::filesystem::path& folder);

} // namespace stowlark
