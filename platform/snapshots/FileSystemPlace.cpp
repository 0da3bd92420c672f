#include "platform/snapshots/FileSystemPlace.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <linux/btrfs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace stowlark {

namespace {

namespace fs = std::filesystem;

// The root folder of every btrfs subvolume carries this inode number.
constexpr ino_t subvolumeRootInode = 256;

std::optional<struct stat> statOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info;
}

std::optional<fs::path> resolved(const fs::path& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) {
        return std::nullopt;
    }
    return fs::path(buffer);
}

/// nearestExisting is the path itself or its closest ancestor that exists, resolved.
std::optional<fs::path> nearestExisting(const fs::path& path) {
    std::error_code error;
    fs::path candidate = fs::absolute(path, error).lexically_normal();
    if (error) {
        return std::nullopt;
    }
    for (;;) {
        if (auto real = resolved(candidate)) {
            return real;
        }
        if (!candidate.has_relative_path()) {
            return std::nullopt;
        }
        candidate = candidate.parent_path();
    }
}

/// topOfDevice climbs from a resolved path while the parent lies on the same device.
fs::path topOfDevice(fs::path path, std::uint64_t device) {
    while (path.has_relative_path()) {
        const auto parent = statOf(path.parent_path());
        if (!parent || parent->st_dev != device) {
            break;
        }
        path = path.parent_path();
    }
    return path;
}

std::string btrfsFileSystemID(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    btrfs_ioctl_fs_info_args info{};
    const int status = ::ioctl(fd, BTRFS_IOC_FS_INFO, &info);
    ::close(fd);
    if (status != 0) {
        return {};
    }
    std::string text;
    for (const auto byte : info.fsid) {
        text += fmt::format("{:02x}", byte);
    }
    return text;
}

} // namespace

std::optional<FileSystemPlace> FileSystemPlace::of(const fs::path& path) {
    const auto real = nearestExisting(path);
    if (!real) {
        return std::nullopt;
    }
    const auto info = statOf(*real);
    struct statfs fileSystem {};
    if (!info || ::statfs(real->c_str(), &fileSystem) != 0) {
        return std::nullopt;
    }
    FileSystemPlace place;
    place.device = info->st_dev;
    place.isBtrfs = static_cast<unsigned long>(fileSystem.f_type) == BTRFS_SUPER_MAGIC;
    if (!place.isBtrfs) {
        return place;
    }
    // A subvolume is reached through the topmost folder of its device; a bind mount of a
    // folder inside one has the device but not the subvolume's root.
    const auto top = topOfDevice(*real, place.device);
    if (const auto topInfo = statOf(top); topInfo && topInfo->st_ino == subvolumeRootInode) {
        place.subvolumeRoot = top;
    }
    place.fileSystemID = btrfsFileSystemID(S_ISDIR(info->st_mode) ? *real : real->parent_path());
    return place;
}

bool hasOwnDevice(const fs::path& folder) {
    const auto own = statOf(folder);
    const auto parent = statOf(folder / "..");
    return own && parent && own->st_dev != parent->st_dev;
}

} // namespace stowlark
