#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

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

    bool operator==(const FileSystemPlace&) const = default;

    /// of describes the nearest existing folder at or above the path (a relative path
    /// counts from the working folder), resolving symbolic links; nothing when even that
    /// cannot be read.
    static std::optional<FileSystemPlace> of(const std::filesystem::path& path);
};

/// hasOwnDevice is true when the folder and its parent carry different device numbers, as
/// a mount point or a btrfs subvolume does; false when either cannot be read.
bool hasOwnDevice(const std::filesystem::path& folder);

} // namespace stowlark
