#include "core/system/RemovableDisks.hpp"

#include "core/system/RemovableMedia.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

// Linux 5.8 and later mark the root of every mount in statx's attributes.
#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace stowlark {

namespace {

namespace fs = std::filesystem;

// componentsBelow are the names of path below root, empty pieces left out; none when path
// does not lie under root.
std::optional<std::vector<fs::path>> componentsBelow(const fs::path& path, const fs::path& root) {
    std::vector<fs::path> names;
    for (const auto& component : path.lexically_normal()) {
        if (!component.empty()) {
            names.push_back(component);
        }
    }
    std::size_t matched = 0;
    for (const auto& component : root.lexically_normal()) {
        if (component.empty()) {
            continue;
        }
        if (matched == names.size() || names[matched] != component) {
            return std::nullopt;
        }
        ++matched;
    }
    names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(matched));
    return names;
}

struct statx folderStatus(const fs::path& folder, bool& found) {
    struct statx status {};
    found = ::statx(AT_FDCWD, folder.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                    STATX_TYPE | STATX_INO, &status) == 0;
    return status;
}

} // namespace

RemovableDisks::RemovableDisks(std::string userName, MountTest isMountPoint, fs::path root)
    : userName_(std::move(userName)), isMountPoint_(std::move(isMountPoint)),
      root_(std::move(root)) {}

RemovableDisks RemovableDisks::system() {
    return RemovableDisks(currentUserName(),
                          [](const fs::path& folder) { return stowlark::isMountPoint(folder); });
}

std::optional<fs::path> RemovableDisks::volumeFolder(const fs::path& folder) const {
    const auto names = componentsBelow(folder, root_);
    if (!names) {
        return std::nullopt;
    }
    const auto& n = *names;
    // udisks on Fedora, Arch and others: /run/media/<user>/<volume>.
    if (n.size() >= 4 && n[0] == "run" && n[1] == "media") {
        return root_ / "run" / "media" / n[2] / n[3];
    }
    if (n.size() < 2 || n[0] != "media") {
        return std::nullopt;
    }
    // A disk mounted on /media/<volume>, as some systems mount every disk.
    const auto first = root_ / "media" / n[1];
    if (isMountPoint_(first)) {
        return first;
    }
    // udisks on Debian and Ubuntu: /media/<user>/<volume>.
    if (!userName_.empty() && n[1] == userName_) {
        return n.size() >= 3 ? std::optional(first / n[2]) : std::nullopt;
    }
    // Another user's folder of volumes, with this disk mounted in it; else an unplugged
    // /media/<volume>, or a disk of another user's that is not there either.
    if (n.size() >= 3 && isMountPoint_(first / n[2])) {
        return first / n[2];
    }
    return first;
}

bool RemovableDisks::diskOfFolderIsPresent(const fs::path& folder) const {
    const auto volume = volumeFolder(folder);
    return !volume || isMountPoint_(*volume);
}

std::optional<fs::path> RemovableDisks::mountedVolume(std::string_view volumeName) const {
    const fs::path name(volumeName);
    if (volumeName.empty() || volumeName.find('/') != std::string_view::npos || name == "." ||
        name == "..") {
        return std::nullopt;
    }
    for (const auto& media : mediaFolders()) {
        // The shared /run/media holds users' folders, never volumes.
        if (media == root_ / "run" / "media") {
            continue;
        }
        if (isMountPoint_(media / name)) {
            return media / name;
        }
    }
    return std::nullopt;
}

fs::path RemovableDisks::volumePath(std::string_view volumeName) const {
    return mountedVolume(volumeName).value_or(mediaFolders().front() / volumeName);
}

std::vector<fs::path> RemovableDisks::mediaFolders() const {
    std::vector<fs::path> folders;
    if (!userName_.empty()) {
        folders.push_back(root_ / "media" / userName_);
        folders.push_back(root_ / "run" / "media" / userName_);
    }
    folders.push_back(root_ / "media");
    folders.push_back(root_ / "run" / "media");
    return folders;
}

bool isMountPoint(const fs::path& folder) {
    bool found = false;
    const auto status = folderStatus(folder, found);
    if (!found || !S_ISDIR(status.stx_mode)) {
        return false;
    }
    if ((status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    // Older kernels: a mount's root lies on another device than its parent, or is the root.
    bool parentFound = false;
    const auto parent = folderStatus(folder / "..", parentFound);
    if (!parentFound) {
        return false;
    }
    return status.stx_dev_major != parent.stx_dev_major ||
           status.stx_dev_minor != parent.stx_dev_minor || status.stx_ino == parent.stx_ino;
}

} // namespace stowlark
