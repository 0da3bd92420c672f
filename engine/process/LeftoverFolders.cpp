#include "engine/process/LeftoverFolders.hpp"

#include "engine/process/FileHandle.hpp"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace stowlark {
namespace {

// deepestFolder bounds the descent, and with it the descriptors held at once; what lies
// deeper is left, and the folders around it with it.
constexpr int deepestFolder = 256;

// processOf is the process a folder's name gives ("<prefix><process>-…"), or 0 for another
// name.
pid_t processOf(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) {
        return 0;
    }
    name.remove_prefix(prefix.size());
    pid_t process = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), process);
    if (error != std::errc() || process <= 0 || end == name.data() + name.size() || *end != '-') {
        return 0;
    }
    return process;
}

// processIsGone is true only when no process has the identifier: another user's process
// answers EPERM and counts as running.
bool processIsGone(pid_t process) {
    return ::kill(process, 0) != 0 && errno == ESRCH;
}

// entryNames lists the entries of the open folder `folder` but "." and "..".
std::vector<std::string> entryNames(int folder) {
    std::vector<std::string> names;
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* entries = copy < 0 ? nullptr : ::fdopendir(copy);
    if (entries == nullptr) {
        if (copy >= 0) {
            ::close(copy);
        }
        return names;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(entries);
    return names;
}

bool removeFolder(int parent, const std::string& name, dev_t device, int depth);

// removeContents removes everything in the open folder `folder`; true when it is left empty.
bool removeContents(int folder, dev_t device, int depth) {
    // The folder is to go: its own permissions (a restored folder keeps the backed-up ones)
    // must not keep what is in it.
    ::fchmod(folder, S_IRWXU);
    bool empty = true;
    for (const auto& name : entryNames(folder)) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            empty = false;
        } else if (S_ISDIR(info.st_mode)) {
            empty = removeFolder(folder, name, device, depth + 1) && empty;
        } else if (::unlinkat(folder, name.c_str(), 0) != 0) {
            empty = false; // a link is removed itself, never what it names
        }
    }
    return empty;
}

// removeFolder removes the folder `name` in `parent` with its contents, opened without
// following a link, when it is this user's and on `device`.
bool removeFolder(int parent, const std::string& name, dev_t device, int depth) {
    if (depth > deepestFolder) {
        return false;
    }
    const int folder =
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        info.st_dev != device) {
        ::close(folder);
        return false;
    }
    const bool empty = removeContents(folder, device, depth);
    ::close(folder);
    return empty && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace

std::string LeftoverFolders::ownedPrefix(std::string_view prefix) {
    return std::string(prefix) + std::to_string(::getpid()) + "-";
}

int LeftoverFolders::remove(const std::filesystem::path& parent, std::string_view prefix) noexcept {
    try {
        const FileHandle handle(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const int folder = handle.fileDescriptor();
        if (folder < 0) {
            return 0;
        }
        int removed = 0;
        for (const auto& name : entryNames(folder)) {
            const pid_t process = processOf(name, prefix);
            if (process == 0 || process == ::getpid() || !processIsGone(process)) {
                continue;
            }
            struct stat info {};
            if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(info.st_mode) && removeFolder(folder, name, info.st_dev, 0)) {
                ++removed;
            }
        }
        return removed;
    } catch (...) {
        // Only memory can run out here; what is left is removed at a later start.
        return 0;
    }
}

} // namespace stowlark
