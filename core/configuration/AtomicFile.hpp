#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace stowlark {

/// writeFileAtomically replaces the file at `path` with `bytes` so that, even across a crash
/// or power loss, the file is either the old or the new one, never a mix or missing. The
/// temporary file is created with `mode` from the start, so the data is never readable by
/// others; the file and its folder are synced before and after the rename. Throws
/// std::system_error.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         mode_t mode = 0600);

/// copyFileAtomically copies `from` to `to` the same way: `to` never holds a partial copy.
void copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to,
                        mode_t mode = 0600);

/// Links says whether a file opened for reading may be reached through a symbolic link as
/// its last component; a refused link throws std::system_error (ELOOP).
enum class Links { follow, refuse };

/// ReadableFile is a file descriptor open for reading, closed when it goes away.
class ReadableFile {
public:
    explicit ReadableFile(int fd) : fd_(fd) {}
    ~ReadableFile();
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;
    ReadableFile& operator=(ReadableFile&&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

/// openRegularFile opens a file for reading without waiting on a FIFO or a device: anything
/// but a regular file throws NotARegularFile at once. Other failures throw std::system_error.
ReadableFile openRegularFile(const std::filesystem::path& path, Links links = Links::follow);

/// readWholeFile reads a whole file; a file larger than `limit` bytes throws
/// FileTooLarge without being read, and anything but a regular file (a FIFO, a device, a
/// folder) throws NotARegularFile without waiting for it. Other failures throw
/// std::system_error.
std::string readWholeFile(const std::filesystem::path& path, std::uintmax_t limit,
                          Links links = Links::follow);

/// FileTooLarge is thrown by readWholeFile for a file over its limit.
struct FileTooLarge : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// NotARegularFile is thrown for a path that names something other than a regular file.
struct NotARegularFile : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// removeLeftoverTemporaryFiles deletes the temporary files that writes to `path` left
/// behind when they were interrupted (by a crash or a kill) before their rename.
void removeLeftoverTemporaryFiles(const std::filesystem::path& path);

/// moveWithoutReplacing renames `from` to `to` unless something exists at `to`: then it
/// returns false and moves nothing. Other failures throw std::system_error.
bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace stowlark
