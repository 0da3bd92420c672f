#pragma once

// Runs restic without the driver, as the reference of the benchmarks that measure the
// driver against restic alone: the same arguments, the same environment and the password
// through the same FIFO command as the driver would give it.

#include "engine/driver/ResticDriver.hpp"
#include "engine/process/PasswordChannel.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace stowlark::bench {

/// Usage is the wall time of one run and the processor time of the processes it waited for.
struct Usage {
    double wallSeconds = 0;
    double childCpuSeconds = 0;
};

/// cpuSeconds is the processor time of this process (RUSAGE_SELF) or of its children that
/// have been waited for (RUSAGE_CHILDREN), user and system together.
inline double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// alternate runs each side once a round, the side that goes first changing every round, so
/// that drift on a shared machine hits both alike.
inline void alternate(int rounds, const std::function<void(int)>& resticAlone,
                      const std::function<void(int)>& throughDriver) {
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            ((round + side) % 2 == 0 ? resticAlone : throughDriver)(round);
        }
    }
}

/// runResticAlone runs restic with the driver's arguments for the command under /bin/sh,
/// its standard output going to `output` (a shell redirection such as "> /dev/null" or a
/// pipe such as "| cat > /dev/null") and its standard error nowhere, and waits for it.
inline Usage runResticAlone(ResticDriver& driver, const ResticCommand& command,
                            const std::filesystem::path& repository,
                            const std::filesystem::path& cache, const std::string& password,
                            const std::string& output) {
    const auto capabilities = driver.capabilities();
    auto options = driver.globalOptions();
    options.cacheDirectory = cache;
    std::vector<std::string> arguments{"/bin/sh", "-c", "\"$@\" 2>/dev/null " + output, "sh",
                                       driver.executable().string()};
    for (auto& argument : capabilities.adapted(command).argv(
             repository.string(), capabilities.adapted(options, command.subcommand))) {
        arguments.push_back(std::move(argument));
    }

    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    PasswordChannel channel(password);
    std::vector<std::string> environment{
        "PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8",
        "RESTIC_CACHE_DIR=" + driver.cacheDirectory().string(),
        "RESTIC_PASSWORD_COMMAND=" + PasswordChannel::passwordCommand()};
    for (const char* name : {"HOME", "TMPDIR"}) {
        if (const char* value = std::getenv(name)) {
            environment.push_back(std::string(name) + "=" + value);
        }
    }
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, channel.readDescriptor(),
                                     PasswordChannel::childDescriptor);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start restic");
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    channel.stop();
    Usage usage;
    usage.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    usage.childCpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("restic alone failed");
    }
    return usage;
}

} // namespace stowlark::bench
