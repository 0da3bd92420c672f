#include "engine/process/PasswordChannel.hpp"

#include "engine/process/SecretBytes.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace stowlark {
namespace {

bool isPlainPathCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-';
}

std::string systemMessage(int code) {
    return std::system_category().message(code);
}

constexpr std::string_view folderPrefix = "stowlark-pw-";

// ownerOf is the process a channel folder's name gives ("stowlark-pw-<pid>-<uuid>"), or 0
// for another name.
pid_t ownerOf(std::string_view name) {
    if (!name.starts_with(folderPrefix)) {
        return 0;
    }
    name.remove_prefix(folderPrefix.size());
    pid_t owner = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), owner);
    if (error != std::errc() || owner <= 0 || end == name.data() + name.size() || *end != '-') {
        return 0;
    }
    return owner;
}

bool processIsGone(pid_t process) {
    return ::kill(process, 0) != 0 && errno == ESRCH;
}

// removeChannelFolder removes the folder `name` in `parent` and the files in it, opened
// without following a link and only when it is a folder of this user's; a folder inside it
// is left, and the folder with it.
bool removeChannelFolder(int parent, const char* name) {
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(folder);
        return false;
    }
    DIR* entries = ::fdopendir(folder);
    if (entries == nullptr) {
        ::close(folder);
        return false;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view entryName = entry->d_name;
        if (entryName != "." && entryName != "..") {
            ::unlinkat(::dirfd(entries), entry->d_name, 0);
        }
    }
    ::closedir(entries);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// fillPipe puts all of bytes into the pipe's write end without ever waiting: the pipe is
// first made large enough to hold them, since nobody reads it yet.
int fillPipe(int writeEnd, const SecretBytes& bytes) {
    const int capacity = ::fcntl(writeEnd, F_GETPIPE_SZ);
    if (capacity < 0) {
        return errno;
    }
    if (bytes.size() > static_cast<std::size_t>(capacity) &&
        ::fcntl(writeEnd, F_SETPIPE_SZ,
                static_cast<int>(
                    std::min<std::size_t>(bytes.size(), std::numeric_limits<int>::max()))) < 0) {
        return errno;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(writeEnd, bytes.data() + written, bytes.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

} // namespace

const char* PasswordChannel::ChannelError::what() const noexcept {
    return std::get<CouldNotCreateFIFO>(value_).message.c_str();
}

std::filesystem::path PasswordChannel::temporaryDirectory() {
    const char* value = std::getenv("TMPDIR");
    const std::string_view tmpdir = value == nullptr ? "" : value;
    bool plain = !tmpdir.empty();
    for (const char c : tmpdir) {
        plain = plain && isPlainPathCharacter(c);
    }
    return plain ? std::filesystem::path(tmpdir) : std::filesystem::path("/tmp");
}

PasswordChannel::PasswordChannel(std::string_view password) {
    // Close-on-exec, so that no other child started meanwhile inherits either end; the
    // launch gives the read end to restic alone.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw ChannelError::couldNotCreateFIFO(systemMessage(errno));
    }
    FileHandle readEnd(ends[0]);
    FileHandle writeEnd(ends[1]);
    const SecretBytes bytes(password, "\n");
    if (const int error = fillPipe(writeEnd.fileDescriptor(), bytes)) {
        throw ChannelError::couldNotCreateFIFO(systemMessage(error));
    }
    // With no writer left, a reader gets the line and then end-of-file: it can never wait,
    // whenever the application ends.
    writeEnd.close();
    readEnd_.withLock([&](FileHandle& value) { value = std::move(readEnd); });
}

PasswordChannel::~PasswordChannel() {
    stop();
}

int PasswordChannel::readDescriptor() const {
    return readEnd_.withLock([](FileHandle& value) { return value.fileDescriptor(); });
}

std::string PasswordChannel::passwordCommand() {
    return "/usr/bin/head -n 1 /dev/fd/" + std::to_string(childDescriptor);
}

int PasswordChannel::removeLeftovers() noexcept {
    const auto folder = temporaryDirectory();
    const int parent = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        return 0;
    }
    DIR* entries = ::fdopendir(parent);
    if (entries == nullptr) {
        ::close(parent);
        return 0;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(entries)) {
        const pid_t owner = ownerOf(entry->d_name);
        if (owner != 0 && owner != ::getpid() && processIsGone(owner)) {
            leftovers.emplace_back(entry->d_name);
        }
    }
    int removed = 0;
    for (const auto& name : leftovers) {
        removed += removeChannelFolder(::dirfd(entries), name.c_str()) ? 1 : 0;
    }
    ::closedir(entries);
    return removed;
}

void PasswordChannel::stop() {
    readEnd_.withLock([](FileHandle& value) { value.close(); });
}

} // namespace stowlark
