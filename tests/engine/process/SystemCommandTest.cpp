/*
 * Exercises SystemCommand::run, mostly through /bin/sh -c scripts. The checks cover the exit
 * status and trimmed output streams, the environment the tool sees, the error for a tool that
 * cannot start, termination after a time-out and how time-outs are described. A last check covers
 * a stream that a background process keeps open.
 */
#include "engine/process/SystemCommand.hpp"

#include "tests/support/TestSupport.hpp"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace stowlark {
namespace {

using Clock = std::chrono::steady_clock;
using CommandError = SystemCommand::CommandError;

// The time-out is in seconds, 10 by default, which is long enough for every script not meant to
// time out.
SystemCommand::Result runScript(const std::string& script, double timeout = 10) {
    return SystemCommand::run("/bin/sh", {"-c", script}, timeout);
}

TEST(SystemCommandTest, AnswersStatusAndTrimmedOutput) {
    // The expected Result lists exit code, standard output and standard error in that order.
    // combined is what combinedOutput gives: the streams joined by a newline when both are
    // non-empty, otherwise just the one present. Outer spaces and newlines are trimmed, so "  word
    // \n" becomes "word". A shell killed by SIGTERM reports 15, the signal number.
    const struct Case {
        const char* label;
        std::string script;
        SystemCommand::Result expected;
        std::string combined;
    } cases[] = {
        {"word with spaces", "printf '  word  \\n'", {0, "word", ""}, "word"},
        {"nothing", "true", {0, "", ""}, ""},
        {"only standard error", "echo ' problem ' >&2", {0, "", "problem"}, "problem"},
        {"both streams", "echo out; echo err >&2", {0, "out", "err"}, "out\nerr"},
        {"exit status 1", "echo no; exit 1", {1, "no", ""}, "no"},
        {"ended by a signal", "kill -TERM $$", {15, "", ""}, ""},
        {"not UTF-8", "printf 'caf\\351'", {0, "caf\u00e9", ""}, "caf\u00e9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = runScript(c.script);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(result.combinedOutput(), c.combined);
        EXPECT_EQ(result.isSuccess(), c.expected.exitCode == 0);
    }
}

TEST(SystemCommandTest, TheToolSeesOnlyPathAndLang) {
    // None of the test's own environment is passed on. The tool sees exactly these two variables,
    // and the trailing newline of env's output is trimmed away.
    EXPECT_EQ(SystemCommand::run("/usr/bin/env", {}, 10).standardOutput,
              "LANG=en_US.UTF-8\nPATH=/usr/bin:/bin:/usr/sbin:/sbin");
}

TEST(SystemCommandTest, AMissingToolCannotRun) {
    try {
        SystemCommand::run("/no/such/tool", {}, 10);
        FAIL() << "expected an error";
    } catch (const CommandError& error) {
        // The error carries the tool's path and the system's message, and its description puts
        // them together.
        EXPECT_EQ(error, CommandError::launchFailed("/no/such/tool", "No such file or directory"));
        EXPECT_EQ(error.description(), "could not run /no/such/tool: No such file or directory");
    }
}

TEST(SystemCommandTest, AToolPastItsTimeOutIsTerminatedThenKilled) {
    test::TemporaryFolder folder;
    const auto pidFile = (folder / "pid").string();
    // Each case must end in a time-out error. The run takes between two and three seconds past the
    // time-out, even when SIGTERM ends the tool at once. A time-out of 0.3 therefore gives an
    // elapsed time of 2.3 to 3.3 seconds.
    const struct Case {
        const char* label;
        std::string script;
        double timeout;
    } cases[] = {
        {"ends on SIGTERM, still after the full pause", "echo $$ > " + pidFile + "; sleep 5", 0.3},
        {"ignores SIGTERM", "trap '' TERM; echo $$ > " + pidFile + "; while :; do sleep 0.1; done",
         0.3},
        {"time-out of zero", "echo $$ > " + pidFile + "; sleep 5", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto start = Clock::now();
        try {
            runScript(c.script, c.timeout);
            ADD_FAILURE() << "expected a time-out";
        } catch (const CommandError& error) {
            EXPECT_EQ(error, CommandError::timedOut("/bin/sh", c.timeout));
        }
        const auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_GE(elapsed, c.timeout + 2.0);
        EXPECT_LT(elapsed, c.timeout + 3.0);
        // With a zero time-out the shell may be stopped before it writes its own pid, so the
        // liveness check runs only for positive time-outs.
        if (c.timeout > 0) {
            // The tool is gone: ended by SIGTERM or by the SIGKILL that followed.
            const pid_t pid = std::stoi(test::readFile(pidFile));
            const auto gone = Clock::now() + std::chrono::seconds(1);
            // kill with signal 0 only probes whether the pid exists. The loop allows up to a
            // second for it to disappear.
            while (::kill(pid, 0) == 0 && Clock::now() < gone) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_NE(::kill(pid, 0), 0);
        }
    }
}

TEST(SystemCommandTest, ATimeOutIsDescribedInWholeSeconds) {
    // Seconds are truncated, not rounded: 2.9 is described as 2s and 0.5 as 0s.
    EXPECT_EQ(CommandError::timedOut("/usr/bin/tool", 2.9).description(),
              "/usr/bin/tool did not finish within 2s");
    EXPECT_EQ(CommandError::timedOut("/usr/bin/tool", 0.5).description(),
              "/usr/bin/tool did not finish within 0s");
}

TEST(SystemCommandTest, AStreamHeldOpenByABackgroundProcessReadsEmptyAfterFiveSeconds) {
    const auto start = Clock::now();
    // The background sleep inherits both output streams and holds them open after the shell exits.
    // The read gives up after about five seconds and returns both streams empty, even the "early"
    // and "done" already written. The exit status is still 0.
    const auto result = runScript("echo early; sleep 8 & echo done >&2");
    const auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(result, (SystemCommand::Result{0, "", ""}));
    EXPECT_GE(elapsed, 5.0);
    EXPECT_LT(elapsed, 6.5);
}

} // namespace
} // namespace stowlark
