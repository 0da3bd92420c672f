#include "engine/process/ChildProcess.hpp"

#include "tests/support/ProcessTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using Termination = ChildProcess::Termination;

std::size_t openDescriptorCount() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// ScopedSignalDisposition sets one signal's disposition and puts the old one back.
class ScopedSignalDisposition {
public:
    ScopedSignalDisposition(int signal, void (*handler)(int)) : signal_(signal) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(signal_, &action, &old_);
    }
    ~ScopedSignalDisposition() { sigaction(signal_, &old_, nullptr); }

private:
    int signal_;
    struct sigaction old_ {};
};

TEST(ChildProcessTest, ReportsHowTheChildEnded) {
    // The interrupt reaches the child although this process ignores it: the child starts
    // with default handling of every signal.
    ScopedSignalDisposition ignoreInterrupt(SIGINT, SIG_IGN);
    const struct Case {
        const char* label;
        const char* script;
        Termination expected;
    } cases[] = {
        {"exit 0", "exit 0", {0, std::nullopt}},
        {"exit 3", "exit 3", {3, std::nullopt}},
        {"killed", "kill -KILL $$", {-1, 9}},
        {"interrupted", "kill -INT $$", {-1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto child = ChildProcess::launch("/bin/sh", {"-c", c.script}, {});
        EXPECT_EQ(child->waitForTermination(), c.expected);
        EXPECT_EQ(child->termination(), c.expected);
    }
}

TEST(ChildProcessTest, AFailedWaitIsNeverASuccessfulExit) {
    // With SIGCHLD ignored the kernel reaps the child itself and waitpid fails with ECHILD.
    ScopedSignalDisposition autoReap(SIGCHLD, SIG_IGN);
    auto child = ChildProcess::launch("/bin/sh", {"-c", "exit 0"}, {});
    EXPECT_EQ(child->waitForTermination(), (Termination{-1, std::nullopt}));
}

TEST(ChildProcessTest, WaitersAreResumedOnceInOrderAndLateWaitersAtOnce) {
    auto child = ChildProcess::launch("/bin/sleep", {"0.2"}, {});
    Atomic<std::vector<int>> calls;
    child->whenTerminated(
        [&](const Termination&) { calls.withLock([](auto& v) { v.push_back(1); }); });
    child->whenTerminated(
        [&](const Termination&) { calls.withLock([](auto& v) { v.push_back(2); }); });
    EXPECT_EQ(child->waitForTermination(), (Termination{0, std::nullopt}));
    bool lateCalled = false;
    child->whenTerminated([&](const Termination& t) { lateCalled = t.exitCode == 0; });
    EXPECT_TRUE(lateCalled);
    EXPECT_EQ(calls.withLock([](auto& v) { return v; }), (std::vector<int>{1, 2}));
}

TEST(ChildProcessTest, AProgramThatCannotStartThrowsAndLeavesNoDescriptorOpen) {
    test::TemporaryFolder folder;
    const auto notExecutable = (folder / "plain.txt").string();
    test::writeFile(notExecutable, "text");
    const struct Case {
        const char* label;
        std::string path;
        int code;
    } cases[] = {
        {"missing", (folder / "missing").string(), ENOENT},
        {"not executable", notExecutable, EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto before = openDescriptorCount();
        try {
            ChildProcess::launch(c.path, {}, {});
            ADD_FAILURE() << "expected a spawn error";
        } catch (const ChildProcess::SpawnError& error) {
            EXPECT_EQ(error.code, c.code);
            EXPECT_EQ(error.executable, c.path);
            EXPECT_EQ(std::string(error.what()),
                      "could not launch " + c.path + ": " + std::strerror(c.code));
        }
        EXPECT_EQ(openDescriptorCount(), before);
    }
}

TEST(ChildProcessTest, TheChildGetsThePathAsArgumentZeroAndExactlyTheGivenEnvironment) {
    auto cat = ChildProcess::launch("/bin/cat", {"/proc/self/cmdline"}, {});
    EXPECT_EQ(test::readToEnd(cat->standardOutput()),
              std::string("/bin/cat\0/proc/self/cmdline\0", 28));

    auto empty = ChildProcess::launch("/usr/bin/env", {}, {});
    EXPECT_EQ(test::readToEnd(empty->standardOutput()), "");

    auto two = ChildProcess::launch("/usr/bin/env", {}, {{"B", "2 two"}, {"A", "1=one"}});
    EXPECT_EQ(test::readToEnd(two->standardOutput()), "A=1=one\nB=2 two\n");
    EXPECT_EQ(ChildProcess::environmentStrings({{"B", "2"}, {"A", ""}}),
              (std::vector<std::string>{"A=", "B=2"}));
}

TEST(ChildProcessTest, TheChildReadsEndOfFileAndWritesToTwoPipes) {
    auto child = ChildProcess::launch("/bin/sh", {"-c", "cat; echo out; echo err >&2; exit 4"}, {});
    EXPECT_EQ(test::readToEnd(child->standardOutput()), "out\n");
    EXPECT_EQ(test::readToEnd(child->standardError()), "err\n");
    EXPECT_EQ(child->waitForTermination(), (Termination{4, std::nullopt}));
}

TEST(ChildProcessTest, TheChildInheritsNoOtherDescriptorAndLeadsItsOwnGroup) {
    // Opened without close-on-exec on purpose: the spawn itself must close it in the child.
    const int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 3);
    const auto script = "for fd in 0 1 2 " + std::to_string(inheritable) +
                        "; do test -e /proc/$$/fd/$fd && echo -n \"$fd \"; done;"
                        "ps -o pgid= -p $$ | tr -d ' \\n' >&2";
    auto child = ChildProcess::launch("/bin/sh", {"-c", script}, {});
    ::close(inheritable);
    EXPECT_EQ(test::readToEnd(child->standardOutput()), "0 1 2 ");
    EXPECT_EQ(test::readToEnd(child->standardError()), std::to_string(child->processIdentifier()));
    child->waitForTermination();
}

TEST(ChildProcessTest, TheInheritedDescriptorBecomesThreeWhateverItsNumberHere) {
    // Cases: a high number, and 3 itself, whose close-on-exec flag dup2 would keep.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(::write(ends[1], "line\n", 5), 5);
    ::close(ends[1]);
    const int high = ::fcntl(ends[0], F_DUPFD_CLOEXEC, 40);
    ::close(ends[0]);
    ASSERT_GE(high, 40);
    const auto script = "for fd in 0 1 2 3 4 " + std::to_string(high) +
                        "; do test -e /proc/$$/fd/$fd && echo -n \"$fd \"; done; cat <&3";
    auto child =
        ChildProcess::launch("/bin/sh", {"-c", script}, {}, ChildProcess::GroupAtExit::left, high);
    EXPECT_EQ(test::readToEnd(child->standardOutput()), "0 1 2 3 line\n");
    child->waitForTermination();
    ::close(high);

    const bool threeWasFree = ::fcntl(3, F_GETFD) < 0;
    if (threeWasFree) {
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ASSERT_EQ(::dup3(ends[0], 3, O_CLOEXEC), 3);
        ::close(ends[0]);
        ASSERT_EQ(::write(ends[1], "three\n", 6), 6);
        ::close(ends[1]);
        auto own = ChildProcess::launch("/bin/sh", {"-c", "cat <&3"}, {},
                                        ChildProcess::GroupAtExit::left, 3);
        EXPECT_EQ(test::readToEnd(own->standardOutput()), "three\n");
        own->waitForTermination();
        ::close(3);
    }
}

// StandardDescriptorsSetAside closes this process's standard input and output and puts them
// back when it ends. It is used in this process rather than a forked one: a forked copy of
// the threaded test runner may not start the thread that waits for its child under
// ThreadSanitizer. Nothing may be asserted meanwhile, since a failure is written to the
// standard output.
class StandardDescriptorsSetAside {
public:
    StandardDescriptorsSetAside()
        : input_(::fcntl(0, F_DUPFD_CLOEXEC, 10)), output_(::fcntl(1, F_DUPFD_CLOEXEC, 10)) {
        ::close(0);
        ::close(1);
    }
    ~StandardDescriptorsSetAside() {
        ::dup2(input_, 0);
        ::dup2(output_, 1);
        ::close(input_);
        ::close(output_);
    }
    StandardDescriptorsSetAside(const StandardDescriptorsSetAside&) = delete;
    StandardDescriptorsSetAside& operator=(const StandardDescriptorsSetAside&) = delete;

private:
    int input_;
    int output_;
};

TEST(ChildProcessTest, TheChildHasItsStandardDescriptorsWhenTheParentClosedItsOwn) {
    // With 0 and 1 closed here, the child's output pipe takes the number it is given as
    // (1), and in the second case the inherited descriptor takes 0, which the child's
    // standard input replaces unless it is moved first.
    const struct Case {
        const char* label;
        bool inheriting;
        std::string expected;
    } cases[] = {
        {"output pipe already at 1", false, "out\n"},
        {"inherited descriptor at 0", true, "line\nout\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string output;
        std::string error;
        int inheritedNumber = -1;
        std::optional<Termination> ended;
        std::string launchError;
        bool released = false;
        {
            const StandardDescriptorsSetAside aside;
            int ends[2] = {-1, -1};
            if (c.inheriting && ::pipe2(ends, O_CLOEXEC) == 0) {
                [[maybe_unused]] const auto written = ::write(ends[1], "line\n", 5);
                ::close(ends[1]);
                inheritedNumber = ends[0];
            }
            try {
                auto child = ChildProcess::launch(
                    "/bin/sh", {"-c", c.inheriting ? "cat; cat <&3; echo out" : "cat; echo out"},
                    {}, ChildProcess::GroupAtExit::left, c.inheriting ? ends[0] : -1);
                output = test::readToEnd(child->standardOutput());
                error = test::readToEnd(child->standardError());
                ended = child->waitForTermination();
                // The thread that reaped the child may hold it last, and would close its
                // pipes, numbered 0 and 1 here, after this process's own are back: it is let
                // go here once no other thread holds it.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                while (child.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                released = child.use_count() == 1;
                child.reset();
            } catch (const std::exception& failure) {
                launchError = failure.what();
            }
            if (ends[0] >= 0) {
                ::close(ends[0]);
            }
        }
        EXPECT_EQ(launchError, "");
        EXPECT_TRUE(released) << "the child was not released";
        if (c.inheriting) {
            EXPECT_EQ(inheritedNumber, 0) << "the inherited descriptor did not take 0";
        }
        EXPECT_EQ(output, c.expected);
        EXPECT_EQ(error, "");
        EXPECT_EQ(ended, (Termination{0, std::nullopt}));
    }
}

TEST(ChildProcessTest, AChildEndsWhenTheThreadThatStartedItEnds) {
    // What the kernel does for the thread does for the whole application when it is killed:
    // no child keeps running for a dead parent.
    std::shared_ptr<ChildProcess> child;
    std::thread([&] { child = ChildProcess::launch("/bin/sleep", {"600"}, {}); }).join();
    const auto ended =
        child->waitForTermination(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->signal, SIGKILL);
}

} // namespace
} // namespace stowlark
