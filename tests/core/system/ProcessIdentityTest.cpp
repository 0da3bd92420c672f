#include "core/system/ProcessIdentity.hpp"

#include "core/system/Hostname.hpp"
#include "tests/support/ProcessTestSupport.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace stowlark {
namespace {

using Liveness = ProcessIdentity::Liveness;

// A child that lives until the test kills it.
pid_t livingChild() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    return child;
}

TEST(ProcessIdentityTest, ThisProcessIsItselfAndRuns) {
    const auto self = ProcessIdentity::current();
    EXPECT_EQ(self.hostname, Hostname::current());
    EXPECT_EQ(self.processID, ::getpid());
    EXPECT_GT(self.startTime, 0);
    EXPECT_FALSE(self.bootID.empty());
    EXPECT_EQ(self.liveness(), Liveness::running);
}

// Each way a process recorded earlier is told from the one that now has its identifier, or
// from none: a boot since, an identifier given again, a process gone or waiting to be reaped;
// another computer's process is not judged here.
TEST(ProcessIdentityTest, AProcessEndedUnlessTheSameOneStillRunsHere) {
    const pid_t living = livingChild();
    ASSERT_GT(living, 0);
    const pid_t zombie = ::fork();
    if (zombie == 0) {
        ::_exit(0);
    }
    ASSERT_GT(zombie, 0);
    // The zombie is reaped only at the end; wait until it has ended.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(zombie), &info, WEXITED | WNOWAIT), 0);

    const auto self = ProcessIdentity::current();
    const auto with = [&](auto change) {
        auto identity = self;
        change(identity);
        return identity;
    };
    const struct {
        const char* label;
        ProcessIdentity identity;
        Liveness expected;
    } cases[] = {
        {"a child that runs", with([&](auto& p) {
             p.processID = living;
             p.startTime = processStartTime(living).value_or(-1);
         }),
         Liveness::running},
        {"its start time unknown", with([&](auto& p) { p.startTime = 0; }), Liveness::running},
        {"its boot unknown", with([&](auto& p) { p.bootID.clear(); }), Liveness::running},
        {"another boot", with([&](auto& p) { p.bootID = "another-boot"; }), Liveness::ended},
        {"an identifier given again", with([&](auto& p) { p.startTime += 1; }), Liveness::ended},
        {"a process that has ended", with([&](auto& p) { p.processID = test::endedProcess(); }),
         Liveness::ended},
        {"a zombie", with([&](auto& p) {
             p.processID = zombie;
             p.startTime = processStartTime(zombie).value_or(-1);
         }),
         Liveness::ended},
        {"no identifier", with([&](auto& p) { p.processID = 0; }), Liveness::ended},
        {"another computer", with([&](auto& p) { p.hostname += ".elsewhere"; }),
         Liveness::elsewhere},
        {"another computer's ended process", with([&](auto& p) {
             p.hostname += ".elsewhere";
             p.bootID = "another-boot";
         }),
         Liveness::elsewhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.identity.liveness(), c.expected);
    }
    ::kill(living, SIGKILL);
    ::waitpid(living, nullptr, 0);
    ::waitpid(zombie, nullptr, 0);
}

// The name of a program may hold spaces and parentheses; the start time is counted from the
// last closing one.
TEST(ProcessIdentityTest, AStartTimeIsReadWhateverTheProcessIsCalled) {
    int named[2];
    ASSERT_EQ(::pipe(named), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_NAME, "a) 1 2 (b");
        const char done = 'n';
        if (::write(named[1], &done, 1) == 1) {
            ::pause();
        }
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::close(named[1]);
    char done = 0;
    ASSERT_EQ(::read(named[0], &done, 1), 1);
    ::close(named[0]);
    const auto started = processStartTime(child);
    ASSERT_TRUE(started.has_value());
    EXPECT_GE(*started, ProcessIdentity::current().startTime);
    auto identity = ProcessIdentity::current();
    identity.processID = child;
    identity.startTime = *started;
    EXPECT_EQ(identity.liveness(), ProcessIdentity::Liveness::running);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(processStartTime(child), std::nullopt);
}

} // namespace
} // namespace stowlark
