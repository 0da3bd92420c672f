/*
 * Runs ResticProcess with shell scripts and standard tools in place of restic to check how a child
 * is started, fed and ended. Each test builds a configuration through shell() and runs it with
 * handlers that copy both streams into a Collected. It then inspects the outcome: exit code,
 * signal, the cancel and time-out flags, duration and the kept tail of standard error. Cases cover
 * the child's environment and the password's path through PasswordChannel. They also cover chunk
 * ordering, the error capture limit, the Latin-1 fallback, cancellation and time-outs,
 * grandchildren holding pipes, launch failures and descriptor inheritance between concurrent runs.
 */
#include "engine/process/ResticProcess.hpp"

#include "core/model/StowlarkError.hpp"
#include "engine/process/PasswordChannel.hpp"
#include "tests/support/ProcessTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

// Runs the script with "/bin/sh -c"; tests set password, cacheDirectory and timeout by name where
// a case needs them, and 0.3 is the configuration's last value.
ResticProcessConfiguration shell(const std::string& script) {
    return ResticProcessConfiguration{"/bin/sh",    {"-c", script}, {},           std::nullopt,
                                      std::nullopt, std::nullopt,   std::nullopt, 0.3};
}

// Collected gathers both streams as the handlers receive them.
struct Collected {
    // Every access goes through withLock, so the handlers' appends and the test's reads never
    // touch a string at the same time.
    Atomic<std::string> output;
    Atomic<std::string> error;
    // Counts calls of the error handler, to show a long stream came in more than one piece.
    Atomic<int> errorChunks{0};

    std::string outputText() {
        // Returns a copy taken under the lock.
        return output.withLock([](std::string& s) { return s; });
    }
    std::string errorText() {
        return error.withLock([](std::string& s) { return s; });
    }
};

// A default-constructed stop token can never be stopped, so by default only cancel or a time-out
// ends a run early.
ResticProcessOutcome runCollecting(ResticProcess& process, Collected& collected,
                                   std::stop_token stopToken = {}) {
    return process.run(
        [&](std::string_view chunk) {
            collected.output.withLock([&](std::string& s) { s.append(chunk); });
        },
        [&](std::string_view chunk) {
            collected.error.withLock([&](std::string& s) { s.append(chunk); });
            collected.errorChunks.withLock([](int& n) { ++n; });
        },
        stopToken);
}

// Splits at line feeds; text after the last line feed is left out.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        result.push_back(text.substr(start, end - start));
    }
    return result;
}

bool isEmptyFolder(const fs::path& path) {
    return fs::is_empty(path);
}

TEST(ResticProcessTest, TheChildSeesOnlyTheMinimalEnvironment) {
    auto configuration = shell("");
    configuration.executable = "/usr/bin/env";
    configuration.arguments = {};
    configuration.password = "env-secret-1";
    configuration.cacheDirectory = "/cache dir";
    configuration.environment = {{"EXTRA", "x y"}, {"LANG", "C.UTF-8"}};
    ResticProcess process(configuration);
    Collected collected;
    const auto outcome = runCollecting(process, collected);
    ASSERT_TRUE(outcome.isSuccess()) << outcome.standardError;

    // LC_ALL and PATH are base values, and EXTRA and LANG come from the configuration; the cache
    // directory arrives as given, space included.
    std::vector<std::string> expected{"EXTRA=x y", "LANG=C.UTF-8", "LC_ALL=en_US.UTF-8",
                                      "PATH=/usr/bin:/bin:/usr/sbin:/sbin",
                                      "RESTIC_CACHE_DIR=/cache dir"};
    // HOME and TMPDIR are passed through only when the test process has them, so the expected list
    // follows the current environment.
    for (const char* name : {"HOME", "TMPDIR"}) {
        if (const char* value = std::getenv(name)) {
            expected.push_back(std::string(name) + "=" + value);
        }
    }
    auto actual = lines(collected.outputText());
    const auto command = std::find_if(actual.begin(), actual.end(), [](const std::string& line) {
        return line.starts_with("RESTIC_PASSWORD_COMMAND=");
    });
    ASSERT_NE(command, actual.end());
    // The command reads the first line of descriptor 3, the channel's read end in the child; it is
    // removed before the rest is sorted and compared.
    EXPECT_EQ(*command, "RESTIC_PASSWORD_COMMAND=/usr/bin/head -n 1 /dev/fd/3");
    actual.erase(command);
    std::sort(actual.begin(), actual.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(actual, expected);
    // The password itself must appear nowhere in the environment dump.
    EXPECT_EQ(collected.outputText().find("env-secret-1"), std::string::npos);
}

TEST(ResticProcessTest, ExtraVariablesReplaceTheBaseOnes) {
    auto configuration = shell("echo \"$PATH|$HOME|$RESTIC_PASSWORD_COMMAND\"");
    configuration.password = "secret";
    // Configuration values win over base values of the same name, RESTIC_PASSWORD_COMMAND
    // included, even with a password set.
    configuration.environment = {
        {"PATH", "/bin"}, {"HOME", "/nowhere"}, {"RESTIC_PASSWORD_COMMAND", "mine"}};
    ResticProcess process(configuration);
    Collected collected;
    runCollecting(process, collected);
    EXPECT_EQ(collected.outputText(), "/bin|/nowhere|mine\n");
}

TEST(ResticProcessTest, ThePasswordReachesItsCommandAndNoArgumentEnvironmentOrFile) {
    test::TemporaryFolder temporary;
    test::ScopedEnvironmentVariable tmpdir("TMPDIR", temporary.path().string());
    const struct Case {
        const char* label;
        std::string password;
    } cases[] = {
        {"plain", "pw-7f3a-secret"},
        {"quotes and spaces", "it's a \"pw\" with $x"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Like restic, the child runs the command and takes its first line; it also prints
        // its own argument list and environment.
        auto configuration = shell("eval \"$RESTIC_PASSWORD_COMMAND\" >&2; "
                                   "tr '\\0' ' ' < /proc/$$/cmdline; env");
        configuration.password = c.password;
        ResticProcess process(configuration);
        Collected collected;
        const auto outcome = runCollecting(process, collected);
        EXPECT_TRUE(outcome.isSuccess());
        EXPECT_EQ(collected.errorText(), c.password + "\n");
        EXPECT_NE(collected.outputText().find("RESTIC_PASSWORD_COMMAND="), std::string::npos);
        // An empty password would be found at position 0 of any text, so only non-empty ones are
        // searched for.
        if (!c.password.empty()) {
            EXPECT_EQ(collected.outputText().find(c.password), std::string::npos);
        }
        // Checked after every run, so the channel's folder must be gone once run returns.
        EXPECT_TRUE(isEmptyFolder(temporary.path())) << "the channel leaves no file";
    }
}

TEST(ResticProcessTest, OutputInManySmallChunksArrivesCompleteAndInOrder) {
    ResticProcess process(shell("i=0; while [ $i -lt 10000 ]; do "
                                "echo \"out $i\"; echo \"err $i\" >&2; i=$((i+1)); done"));
    Collected collected;
    const auto outcome = runCollecting(process, collected);
    std::string expectedOutput;
    std::string expectedError;
    for (int i = 0; i < 10000; ++i) {
        expectedOutput += "out " + std::to_string(i) + "\n";
        expectedError += "err " + std::to_string(i) + "\n";
    }
    EXPECT_TRUE(outcome.isSuccess());
    EXPECT_EQ(collected.outputText(), expectedOutput);
    EXPECT_EQ(collected.errorText(), expectedError);
    // The "err" lines total 60 + 630 + 7200 + 81000 = 88890 bytes, under the 262144 kept, so the
    // outcome holds the whole stream.
    EXPECT_EQ(outcome.standardError, expectedError);
    // More than a pipe holds, so the stream cannot arrive in one read.
    EXPECT_GT(collected.errorChunks.withLock([](int& n) { return n; }), 1);
}

TEST(ResticProcessTest, KeepsOnlyTheNewestStandardErrorWhileRunning) {
    std::string numbers;
    for (int i = 1; i <= 70000; ++i) {
        numbers += std::to_string(i) + "\n";
    }
    // seq writes 9*2 + 90*3 + 900*4 + 9000*5 + 60001*6 = 408894 bytes.
    ASSERT_GT(numbers.size(), ResticProcess::stderrCaptureLimit);
    ResticProcess process(shell("seq 1 70000 >&2"));
    Collected collected;
    const auto outcome = runCollecting(process, collected);
    EXPECT_EQ(collected.errorText(), numbers) << "the handler still gets every byte";
    // The outcome keeps only the last 262144 bytes, here from offset 408894 - 262144 = 146750.
    EXPECT_EQ(outcome.standardError, numbers.substr(numbers.size() - 262144));
}

TEST(ResticProcessTest, StandardErrorThatIsNotUtf8IsReadAsLatin1) {
    test::TemporaryFolder folder;
    std::string accents;
    for (int i = 0; i < 200000; ++i) {
        accents += "\u00e9";
    }
    test::writeFile(folder / "accents", accents);
    // In the first case printf writes "caf", the octal byte 351 and a line feed. These five bytes
    // are not valid UTF-8, so each is read as one Latin-1 character, and the one byte above 127
    // grows to two, giving six.
    const struct Case {
        const char* label;
        std::string script;
        std::string prefix;
        std::size_t size;
    } cases[] = {
        {"invalid byte", "printf 'caf\\351\\n' >&2", "caf\u00e9\n", 6},
        // 400000 + 1 bytes: the kept tail starts inside a two-byte character, so each byte
        // of it but the last becomes a character of two bytes.
        {"tail starts inside a character",
         "cat " + (folder / "accents").string() + " >&2; printf x >&2", "\u00a9\u00c3",
         2 * 262144 - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ResticProcess process(shell(c.script));
        Collected collected;
        const auto outcome = runCollecting(process, collected);
        // The kept tail starts at offset 400001 - 262144 = 137857, which is odd and so falls on
        // the second byte of a character.
        EXPECT_TRUE(outcome.standardError.starts_with(c.prefix));
        EXPECT_EQ(outcome.standardError.size(), c.size);
    }
}

TEST(ResticProcessTest, CancellationAndTimeOutInterruptThenKill) {
    const std::string obeys = "exec sleep 5";
    const std::string ignoresInterrupt = "trap '' INT; while :; do sleep 0.05; done";
    // Trigger names what sets off the cancellation besides a time-out; a cancel or stop request
    // made before run must still end the run once it starts.
    enum class Trigger { none, cancelBeforeRun, stopBeforeRun, cancelFromStandardError };
    // signal is what must end the child: SIGINT when the script obeys it, otherwise SIGKILL.
    // shortest and longest bound the duration in seconds.
    const struct Case {
        const char* label;
        std::string script;
        std::optional<double> timeout;
        Trigger trigger;
        std::int32_t signal;
        bool timedOut;
        double shortest;
        double longest;
    } cases[] = {
        {"time-out", obeys, 0.2, Trigger::none, SIGINT, true, 0.2, 1.5},
        {"time-out of zero", obeys, 0.0, Trigger::none, SIGINT, true, 0.0, 1.5},
        // The time-out leaves the shell time to set its trap even on a loaded machine.
        {"interrupt ignored: killed after the grace period", ignoresInterrupt, 1.5, Trigger::none,
         SIGKILL, true, 1.8, 5.0},
        {"cancel before the run", obeys, std::nullopt, Trigger::cancelBeforeRun, SIGINT, false, 0.0,
         1.5},
        {"stop requested before the run", obeys, std::nullopt, Trigger::stopBeforeRun, SIGINT,
         false, 0.0, 1.5},
        {"cancel from the error handler", "echo go >&2; exec sleep 5", std::nullopt,
         Trigger::cancelFromStandardError, SIGINT, false, 0.0, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto configuration = shell(c.script);
        configuration.timeout = c.timeout;
        ResticProcess process(configuration);
        std::stop_source stop;
        if (c.trigger == Trigger::cancelBeforeRun) {
            process.cancel();
        } else if (c.trigger == Trigger::stopBeforeRun) {
            stop.request_stop();
        }
        // No output handler is given; the error handler is the hook the cancel-from-handler case
        // uses to cancel from inside the run.
        const auto outcome = process.run(
            nullptr,
            [&](std::string_view) {
                if (c.trigger == Trigger::cancelFromStandardError) {
                    process.cancel();
                }
            },
            stop.get_token());
        // A child ended by a signal reports exit code -1, and every trigger, the time-out
        // included, sets wasCanceled.
        EXPECT_EQ(outcome.exitCode, -1);
        EXPECT_EQ(outcome.terminatingSignal, c.signal);
        EXPECT_TRUE(outcome.wasCanceled);
        EXPECT_EQ(outcome.timedOut, c.timedOut);
        EXPECT_FALSE(outcome.isSuccess());
        // For the ignored interrupt, 1.8 is the 1.5 time-out plus the 0.3 that shell() passes as
        // the configuration's last value.
        EXPECT_GE(outcome.duration, c.shortest);
        EXPECT_LT(outcome.duration, c.longest);
    }
}

TEST(ResticProcessTest, ACancelAfterTheEndDoesNothing) {
    // The child ends only once the line has been read, however slowly the reader comes to it.
    test::TemporaryFolder folder;
    const auto read = folder.path() / "read";
    ResticProcess process(
        shell("echo x; while [ ! -e '" + read.string() + "' ]; do sleep 0.01; done; exit 3"));
    // No process identifier exists before run; afterwards it stays set although the child has
    // ended.
    EXPECT_FALSE(process.processIdentifier());
    bool runningWhileReading = false;
    const auto outcome = process.run(
        [&](std::string_view) {
            runningWhileReading = process.isRunning();
            // Creating the file releases the script's wait loop, so isRunning above was read while
            // the child still ran.
            std::ofstream{read};
        },
        nullptr);
    EXPECT_TRUE(runningWhileReading);
    EXPECT_FALSE(process.isRunning());
    EXPECT_TRUE(process.processIdentifier());
    // Two cancels after the end must leave the outcome as the exit gave it: code 3, no signal, not
    // canceled.
    process.cancel();
    process.cancel();
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_FALSE(outcome.terminatingSignal);
    EXPECT_FALSE(outcome.wasCanceled);
    EXPECT_FALSE(outcome.isSuccess());
}

TEST(ResticProcessTest, AProcessThatKeepsThePipesOpenHoldsTheRunOnlyUntilTheDeadline) {
    // The grandchild leaves restic's process group, so neither the interrupt nor the kill
    // reaches it, and it keeps both pipes open. The script goes on only once it has left: a
    // grandchild slow to start would still be in the group when the interrupt comes.
    auto configuration = shell("setsid sleep 30 & echo $!; "
                               "while [ \"$(cut -d' ' -f5 /proc/$!/stat)\" = $$ ]; do :; done; "
                               "exec sleep 5");
    // Field 5 of "/proc/<pid>/stat" is the process group; the script spins until the background
    // process's group is no longer the shell's identifier.
    configuration.timeout = 1;
    ResticProcess process(configuration);
    Collected collected;
    const auto outcome = runCollecting(process, collected);
    // The first output line is the grandchild's identifier from "echo $!"; it is killed here so
    // its sleep does not outlive the test.
    const pid_t grandchild = std::stoi(collected.outputText());
    ::kill(grandchild, SIGKILL);
    // The grandchild could hold the pipes for 30 seconds, yet run must return between 3 and 4.5
    // seconds after a 1-second time-out.
    EXPECT_TRUE(outcome.wasCanceled);
    EXPECT_GE(outcome.duration, 3.0);
    EXPECT_LT(outcome.duration, 4.5);
}

TEST(ResticProcessTest, WhatResticLeavesInItsGroupEndsWithIt) {
    // The grandchild stays in restic's group and holds both pipes open after restic ends.
    ResticProcess process(shell("sleep 30 & echo $!; echo done >&2; exit 0"));
    Collected collected;
    const auto outcome = runCollecting(process, collected);
    const pid_t grandchild = std::stoi(collected.outputText());
    // A killed grandchild is gone, or a zombie until something reaps it; it closes the
    // pipes a moment before it becomes one.
    const auto running = [&] {
        // The state letter follows the first ") " in "/proc/<pid>/stat"; a missing file leaves the
        // line empty, and the process counts as not running.
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto state = line.find(") ");
        return state != std::string::npos && line[state + 2] != 'Z';
    };
    // Polls every 10 ms for up to 2 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool leftRunning = running();
    // Killed here only so a failing run leaves no process behind.
    if (leftRunning) {
        ::kill(grandchild, SIGKILL);
    }
    EXPECT_FALSE(leftRunning);
    EXPECT_EQ(outcome.exitCode, 0);
    // The grandchild wrote only its identifier to standard output, so standard error holds just
    // "done".
    EXPECT_EQ(outcome.standardError, "done\n");
    // Under 5 seconds, although the grandchild would sleep 30.
    EXPECT_LT(outcome.duration, 5.0);
}

TEST(ResticProcessTest, AnExecutableThatCannotRunFailsBeforeAnythingStarts) {
    test::TemporaryFolder folder;
    test::TemporaryFolder temporary;
    test::ScopedEnvironmentVariable tmpdir("TMPDIR", temporary.path().string());
    // "plain" is a script written without execute permission; "bad-interpreter" is executable but
    // names an interpreter that does not exist, so only launching it fails.
    const auto plain = folder / "plain";
    test::writeFile(plain, "#!/bin/sh\n");
    const auto badInterpreter = folder / "bad-interpreter";
    test::writeFile(badInterpreter, "#!/nonexistent/interpreter\n");
    fs::permissions(badInterpreter, fs::perms::owner_all);
    const auto missing = folder / "missing";
    const struct Case {
        const char* label;
        fs::path executable;
        ResticUnavailableReason reason;
    } cases[] = {
        {"missing", missing, ResticUnavailableReason::notExecutable(missing.string())},
        {"not executable", plain, ResticUnavailableReason::notExecutable(plain.string())},
        {"a folder", folder.path(), ResticUnavailableReason::notExecutable(folder.path().string())},
        {"spawn fails", badInterpreter,
         ResticUnavailableReason::launchFailed("could not launch " + badInterpreter.string() +
                                               ": No such file or directory")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto configuration = shell("");
        configuration.executable = c.executable;
        configuration.password = "secret";
        ResticProcess process(configuration);
        // run must throw before any child starts: afterwards there is no process identifier and no
        // channel folder, although a password was set.
        try {
            process.run(nullptr, nullptr);
            ADD_FAILURE() << "expected an error";
        } catch (const StowlarkError& error) {
            EXPECT_EQ(error, StowlarkError::resticUnavailable(c.reason));
        }
        EXPECT_FALSE(process.processIdentifier());
        EXPECT_TRUE(isEmptyFolder(temporary.path())) << "no channel folder is left";
    }
}

TEST(ResticProcessTest, AChannelErrorReachesTheCallerUnchanged) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtimes need descriptors of their own to check memory";
#endif
    // No descriptor left for the channel's pipe.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // dup(0) returns the lowest free descriptor. Setting the soft limit to that number leaves no
    // new descriptor for the channel's pipe, while those already open stay usable.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    auto configuration = shell("exit 0");
    configuration.password = "secret";
    // Built before the limit drops, so only run meets the lowered limit.
    ResticProcess process(configuration);
    rlimit lowered = limit;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    EXPECT_THROW(process.run(nullptr, nullptr), PasswordChannel::ChannelError);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_FALSE(process.processIdentifier());
}

TEST(ResticProcessTest, ARunStartedDuringAnotherInheritsNoneOfItsDescriptors) {
    // The first run holds its pipes, its readers' wake-ups and its password's pipe.
    // A second child that inherited its pipe ends would hold the first run's end-of-file
    // until that child ended.
    // The first runs until the second has ended, however slowly a busy machine starts it.
    auto firstConfiguration = shell("exec sleep 30");
    firstConfiguration.password = "secret";
    ResticProcess first(firstConfiguration);
    // jthread joins on destruction, which comes after cancel has ended the first run.
    std::jthread firstRun([&] { first.run(nullptr, nullptr); });
    // Waits until the first child runs, so the second run really starts during it.
    while (!first.isRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ResticProcess second(shell("exec ls /proc/self/fd"));
    Collected collected;
    runCollecting(second, collected);
    EXPECT_TRUE(first.isRunning());
    first.cancel();
    // Any descriptor inherited from the first run would show up as an extra number beyond these
    // four.
    EXPECT_EQ(collected.outputText(), "0\n1\n2\n3\n") << "3 is the folder ls reads";
}

} // namespace
} // namespace stowlark
