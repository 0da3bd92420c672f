/*
 * Reads both pipes of a child process through two PipeReaders, passes each chunk to an optional
 * handler, and keeps the newest standard error bytes under a lock. A reader's end-of-file releases
 * one of two slots in a wait group. finishAfterExit waits on that group up to a deadline, removes
 * the readers, releases any slot still held, then reads what the pipes hold without blocking and
 * hands it on. The text from decodedStandardError includes that drained remainder only once
 * finishAfterExit has run.
 */
#include "engine/output/ResticOutputStreams.hpp"

#include "engine/output/OutputDecoding.hpp"
#include "engine/process/ChildProcess.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// drainAvailableData reads what a pipe holds now without ever blocking.
std::string drainAvailableData(const FileHandle& handle) {
    // Non-blocking mode lets the loop stop when the pipe is empty instead of waiting for a writer
    // that may never close it. If the flags cannot be read or set, nothing is drained.
    const int descriptor = handle.fileDescriptor();
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0) {
        return {};
    }
    std::string bytes;
    const auto buffer = std::make_unique<char[]>(PipeReader::chunkSize);
    // A positive count appends and reads again. Zero is end-of-file, EINTR retries, and any other
    // failure, such as an empty pipe, ends the loop. The original flags are then restored.
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer.get(), PipeReader::chunkSize);
        if (count > 0) {
            bytes.append(buffer.get(), static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    ::fcntl(descriptor, F_SETFL, flags);
    return bytes;
}

} // namespace

ResticOutputStreams::ResticOutputStreams(const ChildProcess& child, OutputHandler onStandardOutput,
                                         OutputHandler onStandardError)
    : child_(child), onStandardOutput_(std::move(onStandardOutput)),
      onStandardError_(std::move(onStandardError)),
      standardOutputReader_(
          child.standardOutput().fileDescriptor(),
          [this](std::string_view chunk) {
              // With no handler, the chunk is read and dropped.
              if (onStandardOutput_) {
                  onStandardOutput_(chunk);
              }
          },
          [this] { endOfFile(standardOutputReleased_); }),
      standardErrorReader_(
          child.standardError().fileDescriptor(),
          [this](std::string_view chunk) {
              if (onStandardError_) {
                  onStandardError_(chunk);
              }
              // Capture runs after the handler and whether or not there is one, so the kept copy
              // never depends on a handler being set.
              keepStandardError(chunk, true);
          },
          [this] { endOfFile(standardErrorReleased_); }) {}

void ResticOutputStreams::endOfFile(Atomic<bool>& released) {
    // Each stream leaves the group exactly once: through its reader or after the deadline.
    if (!released.withLock([](bool& value) { return std::exchange(value, true); })) {
        endOfFileGroup_.leave();
    }
}

void ResticOutputStreams::keepStandardError(std::string_view chunk, bool bounded) {
    capturedStandardError_.withLock([&](std::string& captured) {
        captured.append(chunk);
        // Only the newest bytes are kept. With the limit of 262144 and 262200 bytes after
        // appending, the first 56 bytes are erased.
        if (bounded && captured.size() > stderrCaptureLimit) {
            captured.erase(0, captured.size() - stderrCaptureLimit);
        }
    });
}

void ResticOutputStreams::finishAfterExit(bool canceled, bool childEnded) {
    // A process that restic started may keep the pipes open long after restic has ended; a
    // child that has not ended keeps them open itself.
    if (childEnded) {
        // A child that has not ended keeps its pipes open, so waiting would only use up the
        // deadline.
        endOfFileGroup_.waitFor(canceled ? 2s : 30s);
    }
    // Once the readers are removed, these endOfFile calls release any stream whose reader never
    // reported end-of-file. The group is then balanced however the wait ended.
    standardOutputReader_.remove();
    standardErrorReader_.remove();
    endOfFile(standardOutputReleased_);
    endOfFile(standardErrorReleased_);

    // Standard output is drained and handed on before standard error.
    const auto output = drainAvailableData(child_.standardOutput());
    if (!output.empty() && onStandardOutput_) {
        onStandardOutput_(output);
    }
    const auto error = drainAvailableData(child_.standardError());
    if (!error.empty()) {
        if (onStandardError_) {
            onStandardError_(error);
        }
        // The remainder is added after the kept tail without trimming.
        keepStandardError(error, false);
    }
}

// Decoding runs under the lock, so it never sees a chunk that is half appended.
std::string ResticOutputStreams::decodedStandardError() {
    return capturedStandardError_.withLock(
        [](std::string& captured) { return decodeOutputText(captured); });
}

} // namespace stowlark
