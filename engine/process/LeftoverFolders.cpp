#include "engine/process/LeftoverFolders.hpp"

#include "core/system/Hostname.hpp"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace stowlark {
namespace {

// deepestFolder bounds the descent, and with it the descriptors held at once; what lies
// deeper is left, and the folders around it with it.
constexpr int deepestFolder = 256;

// longestHost bounds the computer's part of a name, well within a file name's length.
constexpr std::size_t longestHost = 64;

// unchangedLongEnough is how long a folder named the earlier way, which tells no computer,
// must have stayed unchanged before it counts as left: a running check or drill adds to its
// cache folder as it starts.
constexpr std::chrono::hours unchangedLongEnough{24};

// Owner is what a folder's name tells of the process that made it; host is empty for a
// folder named the earlier way.
struct Owner {
    std::string host;
    pid_t process = 0;
};

// hostPart is a computer's name as a folder name carries it.
std::string hostPart(std::string_view host) {
    std::string part;
    for (const char c : host.substr(0, longestHost)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        part += plain ? c : '_';
    }
    return part;
}

// ownerOf is what a folder's name says of its owner ("<prefix><host>@<process>-…", or
// "<prefix><process>-…" as earlier versions named it), or nothing for another name.
std::optional<Owner> ownerOf(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) {
        return std::nullopt;
    }
    name.remove_prefix(prefix.size());
    Owner owner;
    // A computer's name may hold "-" but never "@", which no earlier name holds.
    if (const auto separator = name.find('@'); separator != std::string_view::npos) {
        owner.host = name.substr(0, separator);
        name.remove_prefix(separator + 1);
    }
    const auto [end, error] =
        std::from_chars(name.data(), name.data() + name.size(), owner.process);
    if (error != std::errc() || owner.process <= 0 || end == name.data() + name.size() ||
        *end != '-') {
        return std::nullopt;
    }
    return owner;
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

// openOwnFolder opens the folder `name` in `parent` without following a link, when it is a
// real folder of this user's; info is then its status.
FileHandle openOwnFolder(int parent, const std::string& name, struct stat& info) {
    FileHandle folder(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.isOpen() && (::fstat(folder.fileDescriptor(), &info) != 0 ||
                            !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())) {
        folder.close();
    }
    return folder;
}

// Removal is one folder's removal: the device it lies on, which no descent leaves, and the
// stop that ends it early.
struct Removal {
    dev_t device;
    std::stop_token stopToken;
};

bool removeFolder(int parent, const std::string& name, const Removal& removal, int depth);

// removeContents removes everything in the open folder `folder`; true when it is left empty.
bool removeContents(int folder, const Removal& removal, int depth) {
    // The folder is to go: its own permissions (a restored folder keeps the backed-up ones)
    // must not keep what is in it.
    ::fchmod(folder, S_IRWXU);
    bool empty = true;
    for (const auto& name : entryNames(folder)) {
        struct stat info {};
        if (removal.stopToken.stop_requested() ||
            ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            empty = false;
        } else if (S_ISDIR(info.st_mode)) {
            empty = removeFolder(folder, name, removal, depth + 1) && empty;
        } else if (::unlinkat(folder, name.c_str(), 0) != 0) {
            empty = false; // a link is removed itself, never what it names
        }
    }
    return empty;
}

// removeFolder removes the folder `name` in `parent` with its contents, opened without
// following a link, when it is this user's and on the removal's device.
bool removeFolder(int parent, const std::string& name, const Removal& removal, int depth) {
    if (depth > deepestFolder) {
        return false;
    }
    struct stat info {};
    const auto folder = openOwnFolder(parent, name, info);
    if (!folder.isOpen() || info.st_dev != removal.device) {
        return false;
    }
    return removeContents(folder.fileDescriptor(), removal, depth) &&
           ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

// Left is the verdict on an owned folder: whether it is left, and the lock (when it has one)
// that keeps its owner's kind away while it is removed.
struct Left {
    bool isLeft = false;
    FileHandle lock;
};

// leftBy judges the open folder `folder`, whose name tells `owner`.
Left leftBy(const Owner& owner, int folder, const struct stat& info) {
    Left verdict;
    if (owner.process == ::getpid() || !processIsGone(owner.process)) {
        return verdict;
    }
    if (owner.host.empty()) {
        const auto changed = std::chrono::system_clock::from_time_t(info.st_mtime);
        verdict.isLeft = std::chrono::system_clock::now() - changed >= unchangedLongEnough;
        return verdict;
    }
    if (owner.host != hostPart(Hostname::current())) {
        return verdict;
    }
    verdict.lock = FileHandle(::openat(folder, std::string(LeftoverFolders::lockFileName).c_str(),
                                       O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!verdict.lock.isOpen()) {
        // A folder killed before its lock file was made is told by its name alone.
        verdict.isLeft = errno == ENOENT;
        return verdict;
    }
    // A file system that keeps no locks refuses both sides alike: the name tells then.
    verdict.isLeft = ::flock(verdict.lock.fileDescriptor(), LOCK_EX | LOCK_NB) == 0 ||
                     (errno != EWOULDBLOCK && errno != EINTR);
    return verdict;
}

} // namespace

std::string LeftoverFolders::ownedPrefix(std::string_view prefix) {
    return ownedPrefix(prefix, Hostname::current(), ::getpid());
}

std::string LeftoverFolders::ownedPrefix(std::string_view prefix, std::string_view host,
                                         pid_t process) {
    return std::string(prefix) + hostPart(host) + "@" + std::to_string(process) + "-";
}

FileHandle LeftoverFolders::hold(const std::filesystem::path& folder) {
    FileHandle lock(::open((folder / lockFileName).c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (lock.isOpen() && ::flock(lock.fileDescriptor(), LOCK_EX | LOCK_NB) != 0) {
        lock.close();
    }
    return lock;
}

int LeftoverFolders::remove(const std::filesystem::path& parent, std::string_view prefix,
                            std::stop_token stopToken) noexcept {
    try {
        const FileHandle handle(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const int folder = handle.fileDescriptor();
        if (folder < 0) {
            return 0;
        }
        int removed = 0;
        for (const auto& name : entryNames(folder)) {
            const auto owner = ownerOf(name, prefix);
            if (stopToken.stop_requested()) {
                break;
            }
            if (!owner) {
                continue;
            }
            struct stat info {};
            const auto found = openOwnFolder(folder, name, info);
            if (!found.isOpen()) {
                continue;
            }
            const auto verdict = leftBy(*owner, found.fileDescriptor(), info);
            if (verdict.isLeft &&
                removeContents(found.fileDescriptor(), Removal{info.st_dev, stopToken}, 0) &&
                ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0) {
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
