#pragma once

#include <filesystem>
#include <sys/stat.h>

namespace stowlark::test {

/// ScopedUmask sets the process's file-creation mask for its life; umask 000 shows whatever
/// a creation leaves to the mask.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

/// modeOf is the permission bits of the path itself (a link is not followed), or 07777
/// when it cannot be read.
inline mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 07777;
}

} // namespace stowlark::test
