/*
 * Runs a short tool to its end and collects its output. The tool runs with only PATH and LANG, and
 * two pipe readers gather standard output and standard error into their own collectors. A wait
 * group counts the readers that have reached end-of-file. When the tool misses its deadline it is
 * terminated, then killed if needed, and the call throws. Otherwise the readers get a bounded time
 * to finish, are stopped, and their bytes are decoded and trimmed.
 */
#include "engine/process/SystemCommand.hpp"

#include "core/system/Atomic.hpp"
#include "engine/output/OutputDecoding.hpp"
#include "engine/process/ChildProcess.hpp"
#include "engine/process/PipeReader.hpp"
#include "engine/process/Seconds.hpp"
#include "engine/process/WaitGroup.hpp"

#include <cmath>
#include <csignal>
#include <fmt/format.h>
#include <optional>
#include <system_error>
#include <thread>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// StreamCollector gathers one stream; the bytes become visible only at end-of-file, so a
// stream that something else keeps open reads as empty.
struct StreamCollector {
    // pending is touched only on the reader's thread; bytes is locked because the caller's thread
    // reads it.
    std::string pending;
    Atomic<std::string> bytes;
};

// enter comes before the reader starts, so its leave can never run first. The lambdas hold
// references, so collector and group must outlive the reader; in run they are declared first and
// so destroyed after the readers, whose destructors stop their threads.
PipeReader collect(const FileHandle& handle, StreamCollector& collector,
                   WaitGroup& finishedReaders) {
    finishedReaders.enter();
    return PipeReader(
        handle.fileDescriptor(),
        [&collector](std::string_view chunk) { collector.pending.append(chunk); },
        [&collector, &finishedReaders] {
            collector.bytes.withLock(
                [&](std::string& bytes) { bytes = std::move(collector.pending); });
            finishedReaders.leave();
        });
}

std::string trimmed(const std::string& text) {
    constexpr std::string_view whiteSpace = " \t\n\v\f\r";
    // For "  ok\n", begin is 2 and the last non-space is at 3, giving "ok"; text of only white
    // space gives "".
    const auto begin = text.find_first_not_of(whiteSpace);
    if (begin == std::string::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(whiteSpace) - begin + 1);
}

std::string decodeOutput(StreamCollector& collector) {
    return trimmed(decodeOutputText(collector.bytes.withLock([](std::string& b) { return b; })));
}

} // namespace

std::string SystemCommand::Result::combinedOutput() const {
    // "a" and "" give "a"; "a" and "b" give "a\nb".
    if (standardOutput.empty() || standardError.empty()) {
        return standardOutput + standardError;
    }
    return standardOutput + "\n" + standardError;
}

SystemCommand::CommandError::CommandError(Value value) : value_(std::move(value)) {
    if (const auto* launch = get_if<LaunchFailed>()) {
        // Built once here, so what() can return a pointer into a member that lives as long as the
        // error.
        description_ = "could not run " + launch->tool + ": " + launch->reason;
    } else {
        const auto& timedOut = std::get<TimedOut>(value_);
        // Truncated toward zero and printed without a fraction; adding 0.0 turns -0 into 0.
        description_ = timedOut.tool + " did not finish within " +
                       fmt::format("{:.0f}", std::trunc(timedOut.after) + 0.0) + "s";
    }
}

SystemCommand::Result SystemCommand::run(const std::string& tool,
                                         const std::vector<std::string>& arguments,
                                         double timeout) {
    std::shared_ptr<ChildProcess> child;
    try {
        child = ChildProcess::launch(
            tool, arguments, {{"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"}, {"LANG", "en_US.UTF-8"}});
    } catch (const ChildProcess::SpawnError& error) {
        throw CommandError::launchFailed(tool, std::system_category().message(error.code));
    }

    StreamCollector output;
    StreamCollector error;
    WaitGroup finishedReaders;
    auto outputReader = collect(child->standardOutput(), output, finishedReaders);
    auto errorReader = collect(child->standardError(), error, finishedReaders);

    // durationFromSeconds reads NaN and negative timeouts as zero, so such a deadline has already
    // passed.
    const auto deadline = std::chrono::steady_clock::now() + durationFromSeconds(timeout);
    const auto termination = child->waitForTermination(deadline);
    // Only the tool itself is signalled, not its group; the throw destroys both readers, whose
    // destructors stop their threads.
    if (!termination) {
        ::kill(child->processIdentifier(), SIGTERM);
        std::this_thread::sleep_for(2s);
        if (!child->termination()) {
            ::kill(child->processIdentifier(), SIGKILL);
        }
        throw CommandError::timedOut(tool, timeout);
    }

    // Bounded so that a pipe kept open by something else cannot hold the call; that stream then
    // reads empty.
    finishedReaders.waitFor(5s);
    outputReader.remove();
    errorReader.remove();
    // The status as a process runner reports it: the exit status, or the number of the
    // signal that ended the tool.
    const std::int32_t exitCode =
        termination->signal ? *termination->signal : termination->exitCode;
    return Result{exitCode, decodeOutput(output), decodeOutput(error)};
}

} // namespace stowlark
