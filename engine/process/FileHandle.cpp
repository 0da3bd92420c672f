#include "engine/process/FileHandle.hpp"

#include <unistd.h>

namespace stowlark {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        close();
        descriptor_ = other.release();
    }
    return *this;
}

int FileHandle::release() noexcept {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

void FileHandle::close() noexcept {
    if (descriptor_ >= 0) {
        // Linux releases the descriptor even when close fails with EINTR: never retry.
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

} // namespace stowlark
