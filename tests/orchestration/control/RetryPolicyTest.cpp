/*
 * Tests RetryPolicy: its two presets, verdict (retry after a pause or give up with a reason) and
 * delay. The cases trace the pause as the initial delay times 3 to the power (attempt − 1), capped
 * at 1800 and then scaled by a factor from 0.8 to 1.2 chosen by the random fraction. For example,
 * attempt 2 with a fraction of 0 gives 30·3·0.8 = 72. Verdicts give up at once for cancellation
 * and permanent errors; locks, unreachable networks and time-outs are retried until the attempt
 * reaches the maximum.
 */
#include "orchestration/control/RetryPolicy.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace stowlark {
namespace {

using Verdict = RetryPolicy::Verdict;
using GiveUpReason = RetryPolicy::GiveUpReason;

// A locked repository is a retryable error, so it is used wherever only the attempt count should
// decide.
StowlarkError locked() {
    return StowlarkError::repositoryLocked(LockInfo{"/backups/repo", "vm", 4711, "root", 3, {}});
}

// The presets differ only in the first two values: standard allows 4 attempts with a first pause
// of 30 seconds, verification 2 with 60.
TEST(RetryPolicyTest, PresetsHoldTheirValues) {
    EXPECT_EQ(RetryPolicy::standard(), (RetryPolicy{4, 30, 3, 1800, 0.2}));
    EXPECT_EQ(RetryPolicy::verification(), (RetryPolicy{2, 60, 3, 1800, 0.2}));
}

// A retry's pause equals delay(attempt) at fraction 0.5, for example attempt 3 gives 30·9 = 270.
// Attempt 4 of 4, or any later attempt, gives up as exhausted with that attempt's number.
TEST(RetryPolicyTest, VerdictsFollowTheErrorAndTheAttempt) {
    struct Case {
        std::string name;
        StowlarkError error;
        std::int64_t attempt;
        double randomFraction;
        Verdict expected;
    };
    const RetryPolicy standard = RetryPolicy::standard();
    const std::vector<Case> cases = {
        {"canceled with attempts left", StowlarkError::canceled(), 1, 0.5,
         Verdict::giveUp(GiveUpReason::canceled())},
        {"wrong password", StowlarkError::wrongPassword("/backups/repo"), 1, 0.5,
         Verdict::giveUp(GiveUpReason::permanent())},
        {"destination full", StowlarkError::destinationFull("/backups/repo", "no space left"), 1,
         0.5, Verdict::giveUp(GiveUpReason::permanent())},
        {"restic failed", StowlarkError::resticFailed(1, "Fatal: something"), 1, 0.5,
         Verdict::giveUp(GiveUpReason::permanent())},
        {"incomplete backup", StowlarkError::incompleteBackup(2, {"/a", "/b"}), 1, 0.5,
         Verdict::giveUp(GiveUpReason::permanent())},
        {"locked, first attempt", locked(), 1, 0.5, Verdict::retry(30)},
        {"unreachable, second attempt",
         StowlarkError::networkUnreachable("sftp:host:/repo", "no route to host"), 2, 0.5,
         Verdict::retry(90)},
        {"timed out, third attempt", StowlarkError::timedOut(3600), 3, 0.5, Verdict::retry(270)},
        {"timed out, fourth attempt", StowlarkError::timedOut(3600), 4, 0.5,
         Verdict::giveUp(GiveUpReason::attemptsExhausted(4))},
        {"locked beyond the last attempt", locked(), 9, 0.5,
         Verdict::giveUp(GiveUpReason::attemptsExhausted(9))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(standard.verdict(c.error, c.attempt, c.randomFraction), c.expected);
    }
}

// With one attempt allowed, even a retryable error gives up on attempt 1.
TEST(RetryPolicyTest, ASingleAttemptPolicyGivesUpAfterTheFirst) {
    RetryPolicy once = RetryPolicy::standard();
    once.maximumAttempts = 1;
    EXPECT_EQ(once.verdict(locked(), 1, 0.5), Verdict::giveUp(GiveUpReason::attemptsExhausted(1)));
}

// Attempt 5 would be 30·81 = 2430, capped to 1800. Jitter is applied after the cap, so attempt 6
// ranges from 1440 to 2160. Attempts of 0 or below, down to the lowest int64, count as the first.
TEST(RetryPolicyTest, PausesGrowCapAndVaryWithTheRandomFraction) {
    struct Case {
        std::string name;
        RetryPolicy policy;
        std::int64_t attempt;
        double randomFraction;
        double expected;
    };
    const RetryPolicy standard = RetryPolicy::standard();
    // A zero initial delay still yields a one-second pause, even at the largest attempt number.
    RetryPolicy noInitialDelay = standard;
    noInitialDelay.initialDelay = 0;
    const std::vector<Case> cases = {
        {"first, no jitter", standard, 1, 0.5, 30},
        {"first, lowest", standard, 1, 0, 24},
        {"first, highest", standard, 1, 1, 36},
        {"second, lowest", standard, 2, 0, 72},
        {"second, highest", standard, 2, 1, 108},
        {"third, lowest", standard, 3, 0, 216},
        {"third, highest", standard, 3, 1, 324},
        {"attempt 0 counts as the first", standard, 0, 0.5, 30},
        {"a negative attempt counts as the first", standard, -7, 0.5, 30},
        {"the lowest attempt number", standard, std::numeric_limits<std::int64_t>::min(), 0.5, 30},
        {"fifth reaches the ceiling", standard, 5, 0.5, 1800},
        {"sixth, ceiling lowest", standard, 6, 0, 1440},
        {"sixth, ceiling highest", standard, 6, 1, 2160},
        {"a huge attempt stays at the ceiling", standard, std::numeric_limits<std::int64_t>::max(),
         0.5, 1800},
        {"no initial delay gives one second", noInitialDelay, 1, 0.5, 1},
        {"no initial delay on a huge attempt", noInitialDelay,
         std::numeric_limits<std::int64_t>::max(), 0.5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.policy.delay(c.attempt, c.randomFraction), c.expected);
    }
}

} // namespace
} // namespace stowlark
