#include "core/system/ProcessLiveness.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

namespace stowlark {
namespace {

TEST(ProcessLivenessTest, RunningProcessesAreAlive) {
    EXPECT_TRUE(isProcessAlive(::getpid()));
    // init belongs to root: a process of another user that is refused the signal is alive.
    EXPECT_TRUE(isProcessAlive(1));
}

TEST(ProcessLivenessTest, AnExitedProcessIsNotAlive) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(isProcessAlive(child));
}

// kill(0, 0) and kill(-1, 0) would succeed, addressing our own process group or every
// process; a negative number names a process group; 2^32 + our own identifier, cut to 32
// bits, would be ourselves.
TEST(ProcessLivenessTest, IdentifiersThatNameNoSingleProcessAreNotAlive) {
    for (const std::int64_t processID :
         {std::int64_t{0}, std::int64_t{-1}, -static_cast<std::int64_t>(::getpgrp()),
          std::numeric_limits<std::int64_t>::min(),
          std::int64_t{std::numeric_limits<pid_t>::max()} + 1, (std::int64_t{1} << 32) + ::getpid(),
          std::numeric_limits<std::int64_t>::max()}) {
        SCOPED_TRACE(processID);
        EXPECT_FALSE(isProcessAlive(processID));
    }
}

} // namespace
} // namespace stowlark
