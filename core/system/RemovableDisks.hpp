#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// RemovableDisks judges, each time it is asked, whether a folder lies on a removable disk and
/// whether that disk is there. A removable disk is mounted on a volume folder under
/// /media/<user>, /run/media/<user> or /media itself (where the system mounts there); the disk
/// is there when its volume folder is a mount point, not merely a folder, since an unplugged
/// disk may leave its empty mount folder behind. Nothing is decided once for a whole session:
/// /run/media/<user> appears only with the first disk mounted after start-up.
class RemovableDisks {
public:
    /// MountTest tells whether a folder is a mount point.
    using MountTest = std::function<bool(const std::filesystem::path&)>;

    /// RemovableDisks for the user named userName (whose own folders an empty name leaves
    /// out), asking isMountPoint about volume folders, with the layouts' folders under root
    /// ("/" on a running system).
    RemovableDisks(std::string userName, MountTest isMountPoint, std::filesystem::path root = "/");

    /// system is the current user's removable disks as the kernel mounts them.
    static RemovableDisks system();

    /// volumeFolder is the folder on which the removable disk that holds folder is mounted,
    /// or would be: none for a folder on no removable disk (a media folder itself is none).
    /// Paths are compared as written, component by component, without following links.
    std::optional<std::filesystem::path> volumeFolder(const std::filesystem::path& folder) const;

    /// diskOfFolderIsPresent is false only for a folder on a removable disk whose volume
    /// folder is not a mount point. A folder gone from a disk that is there is on a present
    /// disk: what is wrong with it is for its own runs to tell.
    bool diskOfFolderIsPresent(const std::filesystem::path& folder) const;

    /// mountedVolume is the volume folder on which the disk named volumeName is mounted now,
    /// in any layout; none when it is mounted in none.
    std::optional<std::filesystem::path> mountedVolume(std::string_view volumeName) const;

    /// volumePath is where the disk named volumeName is mounted now, else where it would be
    /// in the user's own media folder: the one place every part of the program looks for an
    /// external disk's destination.
    std::filesystem::path volumePath(std::string_view volumeName) const;

    /// mediaFolders are the folders in which volume folders appear, the user's own first.
    std::vector<std::filesystem::path> mediaFolders() const;

private:
    std::string userName_;
    MountTest isMountPoint_;
    std::filesystem::path root_;
};

/// isMountPoint tells whether folder is the root of a mounted file system; false for a path
/// that is not there or is a link.
bool isMountPoint(const std::filesystem::path& folder);

} // namespace stowlark
