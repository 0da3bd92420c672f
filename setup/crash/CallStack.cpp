/*
 * Frames go through an anonymous memory file because backtrace_symbols_fd writes to a descriptor
 * rather than allocating; each capture empties and rewinds that file, writes the lines into it,
 * then reads them back into the fixed buffer that the returned view points into.
 */
#include "setup/crash/CallStack.hpp"

#include <cerrno>
#include <execinfo.h>
#include <sys/mman.h>
#include <unistd.h>

namespace stowlark {

namespace {

constexpr int deepestFrames = 128;
constexpr std::size_t textCapacity = 64 * 1024;

} // namespace

CallStack::CallStack()
    : memoryFile_(::memfd_create("stowlark-crash-frames", MFD_CLOEXEC)),
      text_(std::make_unique<char[]>(textCapacity)) {
    // The first backtrace loads the unwinder library, which allocates: do it now.
    void* frames[1];
    ::backtrace(frames, 1);
}

CallStack::~CallStack() {
    if (memoryFile_ >= 0) {
        ::close(memoryFile_);
    }
}

std::string_view CallStack::capture() noexcept {
    // A failed memfd_create (descriptor -1), truncate or rewind yields an empty view rather than
    // lines left from an earlier capture.
    if (memoryFile_ < 0 || ::ftruncate(memoryFile_, 0) != 0 ||
        ::lseek(memoryFile_, 0, SEEK_SET) != 0) {
        return {};
    }
    void* frames[deepestFrames];
    const int count = ::backtrace(frames, deepestFrames);
    ::backtrace_symbols_fd(frames, count, memoryFile_);
    std::size_t length = 0;
    // Reading stops at 64 KiB, so deeper text is cut off; a pread interrupted by a signal is
    // retried, while an error or end of file keeps what was read.
    while (length < textCapacity) {
        const ssize_t got = ::pread(memoryFile_, text_.get() + length, textCapacity - length,
                                    static_cast<off_t>(length));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        length += static_cast<std::size_t>(got);
    }
    return std::string_view(text_.get(), length);
}

} // namespace stowlark
