#pragma once

namespace stowlark {

/// FileHandle owns one open file descriptor and closes it when it is released.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int descriptor) : descriptor_(descriptor) {}
    FileHandle(FileHandle&& other) noexcept : descriptor_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close(); }

    /// fileDescriptor is the owned descriptor, or -1 when there is none.
    int fileDescriptor() const { return descriptor_; }
    /// isOpen is true while the handle owns a descriptor.
    bool isOpen() const { return descriptor_ >= 0; }

    /// release gives up ownership without closing and answers the descriptor.
    int release() noexcept;

    /// close closes the descriptor now, if there is one.
    void close() noexcept;

private:
    int descriptor_ = -1;
};

} // namespace stowlark
