#pragma once

#include "core/system/Atomic.hpp"
#include "engine/process/FileHandle.hpp"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// ChildProcess is one program started and watched until it ends: its standard input reads
/// /dev/null, its standard output and standard error go to two pipes whose read ends the
/// parent keeps, it leads a process group of its own, starts with default signal handling
/// and an empty signal mask, gets exactly the environment it is given, and is killed when
/// the thread that started it ends, so it never outlives the application.
class ChildProcess {
public:
    /// Termination is how a child ended.
    struct Termination {
        std::int32_t exitCode = 0;          // 0–255 after an exit; -1 otherwise
        std::optional<std::int32_t> signal; // the signal that ended the child
        bool operator==(const Termination&) const = default;
    };

    /// SpawnError is why a child could not be started.
    class SpawnError : public std::exception {
    public:
        SpawnError(std::int32_t code, std::string executable);
        std::int32_t code;
        std::string executable;
        /// what reads "could not launch <path>: <system message>".
        const char* what() const noexcept override { return description_.c_str(); }

    private:
        std::string description_;
    };

    using Environment = std::map<std::string, std::string>;
    using Waiter = std::function<void(const Termination&)>;

    /// GroupAtExit says what becomes of the processes left in the child's group when the
    /// child itself ends.
    enum class GroupAtExit { left, ended };

    /// inheritedDescriptorNumber is the number an inherited descriptor takes in the child.
    static constexpr int inheritedDescriptorNumber = 3;

    /// launch starts the program at executable (no search path) with the arguments after
    /// the program name and exactly the given environment; with GroupAtExit::ended, what
    /// is still running in its process group is killed once it has exited. An
    /// inheritedDescriptor other than -1 is the child's descriptor inheritedDescriptorNumber.
    /// The calling thread must outlive the child: the child is killed when it ends. Throws
    /// SpawnError.
    static std::shared_ptr<ChildProcess> launch(const std::string& executable,
                                                const std::vector<std::string>& arguments,
                                                const Environment& environment,
                                                GroupAtExit group = GroupAtExit::left,
                                                int inheritedDescriptor = -1);

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// processIdentifier is the child's; it is also its process group's identifier.
    std::int32_t processIdentifier() const { return processIdentifier_; }
    /// standardOutput and standardError are the read ends of the child's two pipes.
    const FileHandle& standardOutput() const { return standardOutput_; }
    const FileHandle& standardError() const { return standardError_; }

    /// termination is how the child ended, or nothing while it runs.
    std::optional<Termination> termination();

    /// whenTerminated calls waiter once with the termination: at once when the child has
    /// ended, otherwise on the exit watcher's thread when it ends. Waiters are called in the
    /// order they were added, never under a lock.
    void whenTerminated(Waiter waiter);

    /// waitForTermination blocks until the child has ended and returns how.
    Termination waitForTermination();

    /// waitForTermination(deadline) blocks until the child has ended or the deadline has
    /// passed, and returns how it ended, or nothing when it still runs.
    std::optional<Termination> waitForTermination(std::chrono::steady_clock::time_point deadline);

    /// environmentStrings turns the environment into "name=value" texts, in the map's order.
    static std::vector<std::string> environmentStrings(const Environment& environment);

private:
    ChildProcess(std::int32_t processIdentifier, FileHandle standardOutput,
                 FileHandle standardError);
    static void watchForExit(const std::shared_ptr<ChildProcess>& child, GroupAtExit group);
    static Termination reapChild(std::int32_t processIdentifier, GroupAtExit group);
    std::optional<Termination>
    waitUntil(std::optional<std::chrono::steady_clock::time_point> deadline);

    std::int32_t processIdentifier_;
    FileHandle standardOutput_;
    FileHandle standardError_;
    // Lock order: waiters_ before terminationState_, always.
    Atomic<std::optional<Termination>> terminationState_;
    Atomic<std::vector<Waiter>> waiters_;
};

} // namespace stowlark
