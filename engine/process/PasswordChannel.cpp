#include "engine/process/PasswordChannel.hpp"

#include "engine/process/LeftoverFolders.hpp"
#include "engine/process/SecretBytes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <system_error>
#include <unistd.h>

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
    return LeftoverFolders::remove(temporaryDirectory(), folderPrefix);
}

void PasswordChannel::stop() {
    readEnd_.withLock([](FileHandle& value) { value.close(); });
}

} // namespace stowlark
