#include "engine/process/PipeReader.hpp"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace stowlark {
namespace {

constexpr int gatheringMilliseconds = 1;

void readUntilEndOrWake(int descriptor, int wake, const PipeReader::ChunkHandler& onChunk,
                        const PipeReader::EndHandler& onEndOfFile) {
    const auto buffer = std::make_unique<char[]>(PipeReader::chunkSize);
    pollfd watched[2] = {{descriptor, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (watched[1].revents != 0) {
            return;
        }
        if (watched[0].revents == 0) {
            continue;
        }
        const ssize_t count = ::read(descriptor, buffer.get(), PipeReader::chunkSize);
        if (count > 0) {
            onChunk(std::string_view(buffer.get(), static_cast<std::size_t>(count)));
            // restic writes each line with a write of its own: reading whenever anything has
            // arrived would wake this thread for every line or two (150,000 times for a listing
            // of 300,000 files). After a read that found the pipe nearly empty, it waits a
            // moment for lines to gather; the pipe holds 64 KiB, so the writer is not held up.
            if (static_cast<std::size_t>(count) < PipeReader::chunkSize / 2) {
                pollfd wakeOnly = {wake, POLLIN, 0};
                ::poll(&wakeOnly, 1, gatheringMilliseconds);
            }
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            onEndOfFile();
            return;
        }
    }
}

} // namespace

PipeReader::PipeReader(int descriptor, ChunkHandler onChunk, EndHandler onEndOfFile)
    : wake_(::eventfd(0, EFD_CLOEXEC)) {
    if (!wake_.isOpen()) {
        throw std::system_error(errno, std::system_category(), "eventfd");
    }
    thread_ = std::thread([descriptor, wake = wake_.fileDescriptor(), onChunk = std::move(onChunk),
                           onEndOfFile = std::move(onEndOfFile)] {
        readUntilEndOrWake(descriptor, wake, onChunk, onEndOfFile);
    });
}

void PipeReader::remove() {
    if (!thread_.joinable()) {
        return;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_.fileDescriptor(), &one, sizeof one);
    thread_.join();
}

} // namespace stowlark
