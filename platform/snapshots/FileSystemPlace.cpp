/*
 * Finds, for a path that may not exist yet, facts about the nearest existing folder or file. It
 * reports the device and whether it lies on btrfs. On btrfs it also reports the subvolume's root
 * folder and that folder's owner, the mount options that apply and the file system's ID. The path
 * is resolved to its real location first, and every later step works on that resolved path. Mount
 * options come from parsing this process's mount table. hasOwnDevice separately tells a mount
 * point by comparing a folder's device with its parent's.
 */
#include "platform/snapshots/FileSystemPlace.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <linux/btrfs.h>
#include <linux/magic.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace stowlark {

namespace {

namespace fs = std::filesystem;

// The root folder of every btrfs subvolume carries this inode number.
constexpr ino_t subvolumeRootInode = 256;

// stat follows symbolic links, so the device and inode are those of the target.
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
    // A relative path is made absolute against the current folder, and . and .. are folded
    // lexically before the climb.
    fs::path candidate = fs::absolute(path, error).lexically_normal();
    if (error) {
        return std::nullopt;
    }
    for (;;) {
        // realpath fails for a missing path, so the walk climbs until something exists: for
        // /mnt/backup/new/dir where only /mnt/backup exists, it yields the resolved /mnt/backup.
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
        // The climb stops at a mount boundary, at the root, or where the parent cannot be stat-ed;
        // with /home mounted from its own device, /home/user/docs climbs to /home.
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
    // The ioctl succeeds only on a btrfs folder; any failure gives an empty ID.
    const int status = ::ioctl(fd, BTRFS_IOC_FS_INFO, &info);
    ::close(fd);
    if (status != 0) {
        return {};
    }
    std::string text;
    // Each fsid byte becomes two lowercase hex digits.
    for (const auto byte : info.fsid) {
        text += fmt::format("{:02x}", byte);
    }
    return text;
}

std::optional<std::string> readMountTable() {
    // This is the table of the process's own mount namespace; when it cannot be read, the mount
    // options stay empty.
    std::ifstream file("/proc/self/mountinfo");
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

/// unescaped turns the table's octal escapes (a space is backslash 040) back into bytes.
std::string unescaped(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto digit = [&](std::size_t at) {
            return at < field.size() && std::isdigit(static_cast<unsigned char>(field[at])) != 0;
        };
        // Only a backslash followed by three digits is decoded, read in base 8; any other
        // backslash is kept as it stands.
        if (field[i] == '\\' && digit(i + 1) && digit(i + 2) && digit(i + 3)) {
            text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) {
        // Empty parts are dropped, so repeated separators collapse into one.
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

bool lies(const fs::path& path, const fs::path& mountPoint) {
    const auto [end, unused] =
        std::mismatch(mountPoint.begin(), mountPoint.end(), path.begin(), path.end());
    // Components compare whole, so /mnt/data holds /mnt/data/x but not /mnt/database; the mount
    // point / holds every absolute path.
    return end == mountPoint.end();
}

} // namespace

std::vector<std::string> mountOptionsOf(const fs::path& resolvedPath,
                                        const std::string& mountTable) {
    // The deepest mount point above the path holds it; of equal ones the later mounted.
    std::vector<std::string> options;
    std::size_t depth = 0;
    bool found = false;
    std::istringstream lines(mountTable);
    std::string line;
    while (std::getline(lines, line)) {
        const auto fields = splitOn(line, ' ');
        // id parent device root mountpoint options [optional…] - type source superoptions
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        // A line needs six fields before the optional ones and, after the dash, the type, source
        // and superoptions; shorter lines are skipped.
        if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 4) {
            continue;
        }
        const fs::path mountPoint = unescaped(fields[4]);
        // Depth counts path components: / is 1 and /home is 2.
        const auto mountDepth =
            static_cast<std::size_t>(std::distance(mountPoint.begin(), mountPoint.end()));
        // A deeper mount replaces the choice, and so does one of equal depth, because a later line
        // was mounted over the earlier one.
        if (!lies(resolvedPath, mountPoint) || (found && mountDepth < depth)) {
            continue;
        }
        found = true;
        depth = mountDepth;
        // Per-mount options come first, then the superoptions such as subvol=; "rw,relatime"
        // followed by "rw,subvol=/@home" keeps rw twice.
        options = splitOn(fields[5], ',');
        for (auto& option : splitOn(*(dash + 3), ',')) {
            options.push_back(std::move(option));
        }
    }
    return options;
}

std::optional<FileSystemPlace> FileSystemPlace::of(const fs::path& path) {
    const auto real = nearestExisting(path);
    if (!real) {
        return std::nullopt;
    }
    const auto info = statOf(*real);
    struct statfs fileSystem {};
    // A path with no existing ancestor, or one that stat or statfs refuses, gives none.
    if (!info || ::statfs(real->c_str(), &fileSystem) != 0) {
        return std::nullopt;
    }
    FileSystemPlace place;
    place.device = info->st_dev;
    place.isBtrfs = static_cast<unsigned long>(fileSystem.f_type) == BTRFS_SUPER_MAGIC;
    if (!place.isBtrfs) {
        // Off btrfs, only the device and isBtrfs are filled in.
        return place;
    }
    // A subvolume is reached through the topmost folder of its device; a bind mount of a
    // folder inside one has the device but not the subvolume's root.
    const auto top = topOfDevice(*real, place.device);
    // When the top folder's inode differs, subvolumeRoot and subvolumeOwner stay unset.
    if (const auto topInfo = statOf(top); topInfo && topInfo->st_ino == subvolumeRootInode) {
        place.subvolumeRoot = top;
        place.subvolumeOwner = topInfo->st_uid;
    }
    if (const auto table = readMountTable()) {
        place.mountOptions = mountOptionsOf(*real, *table);
    }
    // The ID ioctl opens a directory, so for a file its parent folder is asked.
    place.fileSystemID = btrfsFileSystemID(S_ISDIR(info->st_mode) ? *real : real->parent_path());
    return place;
}

bool hasOwnDevice(const fs::path& folder) {
    // The folder is a mount point when its .. lies on another device; / is its own parent and
    // gives false, as does any failed stat.
    const auto own = statOf(folder);
    const auto parent = statOf(folder / "..");
    return own && parent && own->st_dev != parent->st_dev;
}

} // namespace stowlark
