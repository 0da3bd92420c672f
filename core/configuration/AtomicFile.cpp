/*
 * Replaces files by filling a temporary sibling, syncing it and renaming it over the target, so
 * the target holds the old or the new contents and never a partial one; writing and copying share
 * that one template. Reads accept only regular files and stop at a size limit. Interrupted writes
 * leave temporaries whose name pattern lets them be found and removed later, and each failure
 * becomes a std::system_error built from errno.
 */
#include "core/configuration/AtomicFile.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace stowlark {

namespace {

// Reads errno on entry, so it must be called straight after the failing call.
[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

/// Descriptor closes its file descriptor when it goes away.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// write may take fewer bytes than asked or be interrupted by a signal; the loop drops what was
// written and retries EINTR until every byte is out.
void writeAll(int fd, std::string_view bytes, const std::string& what) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno(what);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void syncFolder(const std::filesystem::path& folder) {
    // Syncing the folder makes the rename, which lives in the folder's entries, survive a power
    // loss.
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
        throwErrno("sync " + folder.string());
    }
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// A temporary file for `path` is named "." + its name + "." + six characters mkostemp picks.
constexpr std::string_view temporarySuffix = "XXXXXX";

std::string temporaryPrefix(const std::filesystem::path& path) {
    return "." + path.filename().string() + ".";
}

// Example: for "config.json" the prefix is ".config.json.", so ".config.json.a1B2c3" matches,
// while ".config.json.bak" is three characters short and never does; the six characters must be
// letters or digits.
bool isTemporaryFileOf(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + temporarySuffix.size() || !name.starts_with(prefix)) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

/// Writes through a fresh temporary file beside `path`, then renames it over `path`.
template <typename Fill>
void replaceFile(const std::filesystem::path& path, mode_t mode, Fill fill) {
    const auto folder = folderOf(path);
    std::string temporary =
        (folder / (temporaryPrefix(path) + std::string(temporarySuffix))).string();
    // mkostemp creates the file 0600 from the start; close-on-exec keeps it from children.
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        throwErrno("create a temporary file in " + folder.string());
    }
    // From here any failure removes the temporary file and rethrows, so a failed write leaves only
    // the old file behind.
    try {
        fill(fd.get());
        // The requested mode is set before the file appears under its real name, and fsync puts
        // the data on disk before the rename can expose it.
        if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) {
            throwErrno("write " + temporary);
        }
        // Released first so the destructor does not close it again; a failed close can report a
        // lost write, so it throws.
        if (::close(fd.release()) != 0) {
            throwErrno("close " + temporary);
        }
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            throwErrno("replace " + path.string());
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // Outside the try: the rename has happened, so a failing folder sync throws but the new file
    // stays in place.
    syncFolder(folder);
}

} // namespace

ReadableFile::~ReadableFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ReadableFile openRegularFile(const std::filesystem::path& path, Links links) {
    // O_NONBLOCK keeps open from waiting for a writer on a FIFO, which the fstat check then
    // rejects; O_NOFOLLOW makes a final symbolic link fail with ELOOP.
    ReadableFile fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK |
                                             (links == Links::refuse ? O_NOFOLLOW : 0)));
    if (fd.get() < 0) {
        throwErrno("open " + path.string());
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        throwErrno("stat " + path.string());
    }
    if (!S_ISREG(info.st_mode)) {
        throw NotARegularFile(path.string() + " is not a regular file");
    }
    return fd;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    replaceFile(path, mode, [&](int fd) { writeAll(fd, bytes, "write " + path.string()); });
}

void copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to,
                        mode_t mode) {
    const ReadableFile source = openRegularFile(from);
    replaceFile(to, mode, [&](int fd) {
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::read(source.get(), buffer, sizeof buffer);
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throwErrno("read " + from.string());
            }
            if (count == 0) {
                break;
            }
            writeAll(fd, std::string_view(buffer, static_cast<std::size_t>(count)),
                     "write " + to.string());
        }
    });
}

std::string readWholeFile(const std::filesystem::path& path, std::uintmax_t limit, Links links) {
    const ReadableFile fd = openRegularFile(path, links);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        throwErrno("stat " + path.string());
    }
    // st_size rejects an oversized file before any read.
    if (static_cast<std::uintmax_t>(info.st_size) > limit) {
        throw FileTooLarge(path.string() + " is larger than " + std::to_string(limit) + " bytes");
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("read " + path.string());
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
        // Checked again per chunk because the file may grow after the fstat; a file of exactly
        // limit bytes is accepted.
        if (bytes.size() > limit) {
            throw FileTooLarge(path.string() + " is larger than " + std::to_string(limit) +
                               " bytes");
        }
    }
    return bytes;
}

void removeLeftoverTemporaryFiles(const std::filesystem::path& path) {
    const auto prefix = temporaryPrefix(path);
    std::error_code error;
    // Nothing here throws: a folder that cannot be listed ends the clean-up, and an entry that
    // cannot be checked or removed is left.
    for (std::filesystem::directory_iterator entry(folderOf(path), error), end;
         !error && entry != end; entry.increment(error)) {
        if (isTemporaryFileOf(entry->path().filename().string(), prefix) &&
            entry->is_regular_file(error)) {
            std::filesystem::remove(entry->path(), error);
        }
    }
}

bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // RENAME_NOREPLACE makes the kernel refuse an existing target with EEXIST in one step, with no
    // gap between checking and moving.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    // Some file systems cannot rename without replacing; a hard link never replaces.
    if (errno != EINVAL && errno != ENOSYS) {
        throwErrno("move " + from.string());
    }
    // link fails with EEXIST when the target exists, so the fallback never replaces either; until
    // the unlink both names point to the file.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) {
            return false;
        }
        throwErrno("move " + from.string());
    }
    if (::unlink(from.c_str()) != 0) {
        throwErrno("move " + from.string());
    }
    return true;
}

} // namespace stowlark
