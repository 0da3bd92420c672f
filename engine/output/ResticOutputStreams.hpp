#pragma once

#include "core/system/Atomic.hpp"
#include "engine/process/PipeReader.hpp"
#include "engine/process/WaitGroup.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace stowlark {

class ChildProcess;

/// ResticOutputStreams reads both pipes of one restic child while it runs, hands each chunk
/// on in read order, keeps a bounded copy of standard error, and after the exit waits for
/// end-of-file up to a deadline and drains what the pipes still hold.
class ResticOutputStreams {
public:
    using OutputHandler = std::function<void(std::string_view)>;

    /// stderrCaptureLimit is the most standard error kept while restic runs: the newest bytes.
    static constexpr std::size_t stderrCaptureLimit = 262144;

    /// ResticOutputStreams attaches a reader to each of the child's pipes. Either handler may
    /// be empty: that stream's bytes are then read and dropped (standard error is still kept).
    ResticOutputStreams(const ChildProcess& child, OutputHandler onStandardOutput,
                        OutputHandler onStandardError);
    ResticOutputStreams(const ResticOutputStreams&) = delete;
    ResticOutputStreams& operator=(const ResticOutputStreams&) = delete;

    /// finishAfterExit waits until both streams reached end-of-file or the deadline passed
    /// (30 seconds, 2 when the run was cancelled, none when the child has not ended), removes
    /// the readers and hands on what the pipes still hold.
    void finishAfterExit(bool canceled, bool childEnded = true);

    /// decodedStandardError is the kept standard error as text.
    std::string decodedStandardError();

private:
    void endOfFile(Atomic<bool>& released);
    void keepStandardError(std::string_view chunk, bool bounded);

    const ChildProcess& child_;
    OutputHandler onStandardOutput_;
    OutputHandler onStandardError_;
    Atomic<std::string> capturedStandardError_;
    WaitGroup endOfFileGroup_{2};
    Atomic<bool> standardOutputReleased_{false};
    Atomic<bool> standardErrorReleased_{false};
    // Last, so that they start only once everything they use exists.
    PipeReader standardOutputReader_;
    PipeReader standardErrorReader_;
};

} // namespace stowlark
