#include "engine/process/ChildProcess.hpp"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace stowlark {
namespace {

// SpawnSettings holds the file actions and attributes of one spawn and releases them.
struct SpawnSettings {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSettings(int outputRead, int outputWrite, int errorRead, int errorWrite) {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outputWrite, 1);
        posix_spawn_file_actions_adddup2(&actions, errorWrite, 2);
        posix_spawn_file_actions_addclose(&actions, outputRead);
        posix_spawn_file_actions_addclose(&actions, errorRead);
        // Every other descriptor is closed in the child, so that a restic started meanwhile
        // never holds another run's pipe ends (which would delay that run's end-of-file).
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);

        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigdefault(&attributes, &all);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                                  POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
};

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
                                                   GroupAtExit group) {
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

    SpawnSettings settings(output[0], output[1], error[0], error[1]);
    pid_t processIdentifier = 0;
    int result = 0;
    {
        std::vector<std::string> argumentTexts{executable};
        argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environmentTexts = environmentStrings(environment);
        auto argv = pointerVector(argumentTexts);
        auto envp = pointerVector(environmentTexts);
        result = ::posix_spawn(&processIdentifier, executable.c_str(), &settings.actions,
                               &settings.attributes, argv.data(), envp.data());
    }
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
