#include "engine/process/ChildProcess.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace stowlark {
#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace {

// stackSize is the child's stack between the clone and the exec, where it only makes
// system calls.
constexpr std::size_t stackSize = 256 * 1024;

// kernelSignalSetSize is the size of the kernel's signal set, not the C library's.
constexpr std::size_t kernelSignalSetSize = sizeof(std::uint64_t);

// ChildSetup is everything the child does between the clone and the exec, prepared before
// the clone: the child shares the parent's memory until it runs the program, so it may not
// allocate, lock or touch anything another thread could hold.
struct ChildSetup {
    const char* path;
    char* const* argv;
    char* const* envp;
    int input;
    int output;
    int error;
    int inherited; // -1, or the descriptor the child gets as inheritedDescriptorNumber
    pid_t parent;
    int lastDescriptor; // for closing the others where close_range is missing
    int firstRealtimeSignal;
    int failure = 0; // the errno of the step that failed, written by the child
    int report = -1; // where a forked child writes that errno, or -1 when memory is shared
};

// The child enters the kernel directly, never the C library's wrappers: under
// ThreadSanitizer those are the runtime's interceptors, and a forked child waits forever on
// a lock that another thread held at the fork.

[[noreturn]] void exitChild() {
    ::syscall(SYS_exit_group, 127);
    __builtin_unreachable();
}

[[noreturn]] void failChild(ChildSetup& setup) {
    setup.failure = errno;
    if (setup.report >= 0) {
        const int failure = setup.failure;
        ::syscall(SYS_write, setup.report, &failure, sizeof failure);
    }
    exitChild();
}

// startChild runs in the new process. It starts with default signal handling, leads a
// process group of its own, reads /dev/null, writes to the two pipes, holds no descriptor
// beyond those and the inherited one, and is killed when the thread that started it ends,
// so that it never outlives the application; then it runs the program.
__attribute__((no_sanitize("address", "thread"))) int startChild(void* argument) {
    auto& setup = *static_cast<ChildSetup*>(argument);
    // The kernel's sigaction with every field zero: default handling (SIG_DFL is zero), no
    // flags, no mask. The signals the C library keeps for itself, from the kernel's first
    // real-time one (32) to the first it hands out, are caught, so the exec resets them.
    const std::uint64_t defaultAction[4] = {};
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP &&
            (signal < 32 || signal >= setup.firstRealtimeSignal)) {
            ::syscall(SYS_rt_sigaction, signal, defaultAction, nullptr, kernelSignalSetSize);
        }
    }
    if (::syscall(SYS_setpgid, 0, 0) != 0) {
        failChild(setup);
    }
    // sources[n] becomes the child's descriptor n. A parent whose standard descriptors were
    // closed made its pipes (or the inherited one) with the lowest numbers free, so a source
    // may already be its target or be a lower target that an earlier step overwrites: the
    // latter is first moved above every target.
    constexpr int targets = ChildProcess::inheritedDescriptorNumber + 1;
    int sources[targets] = {setup.input, setup.output, setup.error, setup.inherited};
    for (int target = 0; target < targets; ++target) {
        if (sources[target] >= 0 && sources[target] < target) {
            sources[target] =
                static_cast<int>(::syscall(SYS_fcntl, sources[target], F_DUPFD_CLOEXEC, targets));
            if (sources[target] < 0) {
                failChild(setup);
            }
        }
    }
    for (int target = 0; target < targets; ++target) {
        // dup3 refuses a descriptor onto itself, where dup2 would keep its close-on-exec flag.
        const int source = sources[target];
        const long placed = source < 0         ? 0
                            : source == target ? ::syscall(SYS_fcntl, source, F_SETFD, 0)
                                               : ::syscall(SYS_dup3, source, target, 0);
        if (placed < 0) {
            failChild(setup);
        }
    }
    const int firstClosed =
        setup.inherited >= 0 ? targets : ChildProcess::inheritedDescriptorNumber;
    // Every other descriptor is closed, so that a restic started meanwhile never holds
    // another run's pipe ends (which would delay that run's end-of-file).
    // A forked child keeps its report open until the program runs: the others are then
    // closed by the exec rather than now.
    const unsigned closeFlags = setup.report >= 0 ? CLOSE_RANGE_CLOEXEC : 0;
    if (::syscall(SYS_close_range, firstClosed, ~0U, closeFlags) != 0) {
        for (int descriptor = firstClosed; descriptor <= setup.lastDescriptor; ++descriptor) {
            if (descriptor != setup.report) {
                ::syscall(SYS_close, descriptor);
            }
        }
    }
    // The kernel kills the child when the starting thread ends, however the application
    // ends; a group of its own would otherwise keep running after a crash. If the parent
    // died before this line, nobody is left to run for.
    if (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL) != 0) {
        failChild(setup);
    }
    if (::syscall(SYS_getppid) != setup.parent) {
        exitChild();
    }
    const std::uint64_t none = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, kernelSignalSetSize);
    ::syscall(SYS_execve, setup.path, setup.argv, setup.envp);
    failChild(setup);
}

// pointerVector is a null-terminated vector of pointers into texts that outlive it.
std::vector<char*> pointerVector(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::SpawnError::SpawnError(std::int32_t code, std::string executable)
    : code(code), executable(std::move(executable)),
      description_("could not launch " + this->executable + ": " +
                   std::system_category().message(code)) {}

ChildProcess::ChildProcess(std::int32_t processIdentifier, FileHandle standardOutput,
                           FileHandle standardError)
    : processIdentifier_(processIdentifier), standardOutput_(std::move(standardOutput)),
      standardError_(std::move(standardError)) {}

std::shared_ptr<ChildProcess> ChildProcess::launch(const std::string& executable,
                                                   const std::vector<std::string>& arguments,
                                                   const Environment& environment,
                                                   GroupAtExit group, int inheritedDescriptor) {
    // Close-on-exec from the start: a program spawned by another thread meanwhile must not
    // inherit these pipes.
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        throw SpawnError(errno, executable);
    }
    int error[2];
    if (::pipe2(error, O_CLOEXEC) != 0) {
        const int code = errno;
        ::close(output[0]);
        ::close(output[1]);
        throw SpawnError(code, executable);
    }

    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        const int code = errno;
        for (const int descriptor : {output[0], output[1], error[0], error[1]}) {
            ::close(descriptor);
        }
        throw SpawnError(code, executable);
    }
    pid_t processIdentifier = 0;
    int result = 0;
    {
        std::vector<std::string> argumentTexts{executable};
        argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environmentTexts = environmentStrings(environment);
        auto argv = pointerVector(argumentTexts);
        auto envp = pointerVector(environmentTexts);
        rlimit descriptors{};
        ::getrlimit(RLIMIT_NOFILE, &descriptors);
        ChildSetup setup{executable.c_str(),
                         argv.data(),
                         envp.data(),
                         input,
                         output[1],
                         error[1],
                         inheritedDescriptor,
                         ::getpid(),
                         static_cast<int>(std::min<rlim_t>(descriptors.rlim_cur, 1 << 20)),
                         SIGRTMIN};
        const std::unique_ptr<char[]> stack(new char[stackSize]);
        // The parent thread waits until the child has run the program or failed
        // (CLONE_VFORK); with every signal blocked meanwhile, none of the application's
        // handlers can run in the child before it has set its own.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer's runtime cannot follow a child that shares the parent's memory:
        // under it the child is forked, and tells a failed step through a pipe that the exec
        // closes (above descriptor 10, clear of those the child sets up).
        int report[2];
        const bool piped = ::pipe2(report, O_CLOEXEC) == 0;
        if (!piped) {
            processIdentifier = -1;
        } else {
            setup.report = ::fcntl(report[1], F_DUPFD_CLOEXEC, 10);
            ::close(report[1]);
            processIdentifier = setup.report < 0 ? -1 : ::fork();
            if (processIdentifier == 0) {
                ::close(report[0]);
                startChild(&setup);
            }
        }
        result = processIdentifier < 0 ? errno : 0;
        if (setup.report >= 0) {
            ::close(setup.report);
        }
        if (result == 0) {
            int failure = 0;
            ssize_t read = 0;
            do {
                read = ::read(report[0], &failure, sizeof failure);
            } while (read < 0 && errno == EINTR);
            if (read == static_cast<ssize_t>(sizeof failure)) {
                setup.failure = failure;
            }
        }
        if (piped) {
            ::close(report[0]);
        }
#else
        processIdentifier =
            ::clone(startChild, stack.get() + stackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
        result = processIdentifier < 0 ? errno : 0;
#endif
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (result == 0 && setup.failure != 0) {
            result = setup.failure;
            while (::waitpid(processIdentifier, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    ::close(input);
    ::close(output[1]);
    ::close(error[1]);
    if (result != 0) {
        ::close(output[0]);
        ::close(error[0]);
        throw SpawnError(result, executable);
    }
    std::shared_ptr<ChildProcess> child(
        new ChildProcess(processIdentifier, FileHandle(output[0]), FileHandle(error[0])));
    watchForExit(child, group);
    return child;
}

std::vector<std::string> ChildProcess::environmentStrings(const Environment& environment) {
    std::vector<std::string> strings;
    strings.reserve(environment.size());
    for (const auto& [name, value] : environment) {
        strings.push_back(name + "=" + value);
    }
    return strings;
}

void ChildProcess::watchForExit(const std::shared_ptr<ChildProcess>& child, GroupAtExit group) {
    // One blocking wait per child on a thread of its own; it holds the child only weakly, so
    // a pending watcher does not keep the object alive.
    std::thread([processIdentifier = child->processIdentifier_,
                 weakChild = std::weak_ptr<ChildProcess>(child), group] {
        const Termination termination = reapChild(processIdentifier, group);
        const auto child = weakChild.lock();
        if (!child) {
            return;
        }
        auto waiters = child->waiters_.withLock([&](std::vector<Waiter>& list) {
            child->terminationState_.withLock(
                [&](std::optional<Termination>& state) { state = termination; });
            return std::exchange(list, {});
        });
        for (auto& waiter : waiters) {
            waiter(termination);
        }
    }).detach();
}

ChildProcess::Termination ChildProcess::reapChild(std::int32_t processIdentifier,
                                                  GroupAtExit group) {
    // The exit is seen before the child is reaped: while it is a zombie its identifier, and
    // so its group's, cannot be given to another process. What it left running in its group
    // is ended then; a grandchild holding the pipes would otherwise hold the run until the
    // readers' deadline and outlive it.
    if (group == GroupAtExit::ended) {
        siginfo_t exited{};
        int seen = 0;
        while ((seen = ::waitid(P_PID, static_cast<id_t>(processIdentifier), &exited,
                                WEXITED | WNOWAIT)) != 0 &&
               errno == EINTR) {
        }
        if (seen == 0) {
            ::kill(-processIdentifier, SIGKILL);
        }
    }
    int status = 0;
    while (::waitpid(processIdentifier, &status, 0) != processIdentifier) {
        if (errno != EINTR) {
            // Someone else reaped the child (SIGCHLD ignored, a wait for any child elsewhere):
            // how it ended is unknown, so it must never read as a successful exit.
            return Termination{-1, std::nullopt};
        }
    }
    if (WIFEXITED(status)) {
        return Termination{WEXITSTATUS(status), std::nullopt};
    }
    if (WIFSIGNALED(status)) {
        return Termination{-1, WTERMSIG(status)};
    }
    return Termination{-1, std::nullopt};
}

std::optional<ChildProcess::Termination> ChildProcess::termination() {
    return terminationState_.withLock([](std::optional<Termination>& state) { return state; });
}

void ChildProcess::whenTerminated(Waiter waiter) {
    if (const auto ended = termination()) {
        waiter(*ended);
        return;
    }
    const auto ended = waiters_.withLock([&](std::vector<Waiter>& list) {
        auto state = termination();
        if (!state) {
            list.push_back(std::move(waiter));
        }
        return state;
    });
    if (ended) {
        waiter(*ended);
    }
}

ChildProcess::Termination ChildProcess::waitForTermination() {
    return *waitUntil(std::nullopt);
}

std::optional<ChildProcess::Termination>
ChildProcess::waitForTermination(std::chrono::steady_clock::time_point deadline) {
    return waitUntil(deadline);
}

std::optional<ChildProcess::Termination>
ChildProcess::waitUntil(std::optional<std::chrono::steady_clock::time_point> deadline) {
    // Shared with the waiter, which may run after a timed-out caller has returned.
    struct Latch {
        std::mutex mutex;
        std::condition_variable resumed;
        std::optional<Termination> value;
    };
    auto latch = std::make_shared<Latch>();
    whenTerminated([latch](const Termination& termination) {
        {
            std::lock_guard lock(latch->mutex);
            latch->value = termination;
        }
        latch->resumed.notify_all();
    });
    std::unique_lock lock(latch->mutex);
    const auto ended = [&] { return latch->value.has_value(); };
    if (deadline) {
        latch->resumed.wait_until(lock, *deadline, ended);
    } else {
        latch->resumed.wait(lock, ended);
    }
    return latch->value;
}

} // namespace stowlark
