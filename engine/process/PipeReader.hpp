#pragma once

#include "engine/process/FileHandle.hpp"

#include <functional>
#include <string_view>
#include <thread>

namespace stowlark {

/// PipeReader reads one pipe on a thread of its own, waiting with poll, and hands each chunk
/// to a function in read order; an empty read is end-of-file, after which it stops.
class PipeReader {
public:
    using ChunkHandler = std::function<void(std::string_view)>;
    using EndHandler = std::function<void()>;

    /// PipeReader starts reading descriptor (which it does not own). Both functions run on
    /// the reader's thread.
    PipeReader(int descriptor, ChunkHandler onChunk, EndHandler onEndOfFile);
    ~PipeReader() { remove(); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    /// remove stops the reader at once, whether or not it has reached end-of-file; once it
    /// returns no function of the reader runs again. Never call it from those functions.
    void remove();

    /// chunkSize is the most one read takes.
    static constexpr std::size_t chunkSize = 65536;

private:
    FileHandle wake_;
    std::thread thread_;
};

} // namespace stowlark
