/*
 * Tests the helpers that decide how long a failed run holds back the next one. failureWait and
 * heldUntil read a RunRecord's outcome and error code: an unknown or absent code, a stop, a
 * success and a lock without its detail hold nothing, while a generic failure backs off by a
 * growing pause. retryAfter applies a fixed delay after a failure time, and mendedSince says
 * whether a later change clears that failure.
 */
#include "orchestration/scheduling/RetryWait.hpp"

#include "core/system/Clock.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// A fixed instant makes every expected hold reproducible instead of tying it to the running clock.
const Date now = dateFromUnixSeconds(1'800'000'000);

// Both start and end are now, and every count and flag is zero or empty; only the outcome, error
// code and detail vary between records.
RunRecord run(RunOutcome outcome, std::optional<std::string> code,
              std::optional<std::string> detail = std::nullopt) {
    return RunRecord("id", "repository", std::nullopt, RunKind::backup, outcome, now, now,
                     std::nullopt, 0, 0, 0, 0, 0, 0, false, std::move(code), std::move(detail), 1);
}

// What no wait is written for keeps the schedule it had: a code another version wrote, a
// failure without a code, a stop, however it was stored, and a success.
TEST(RetryWaitTest, ARunNoWaitIsWrittenForHoldsNothing) {
    const std::pair<const char*, RunRecord> runs[] = {
        {"a code of another version", run(RunOutcome::failed, "no_such_code")},
        {"no code", run(RunOutcome::failed, std::nullopt)},
        {"stopped", run(RunOutcome::canceled, "canceled")},
        {"a stop stored as failed", run(RunOutcome::failed, "canceled")},
        {"a lock without its sentence", run(RunOutcome::failed, "repo_locked")},
        {"succeeded", run(RunOutcome::succeeded, std::nullopt)},
    };
    for (const auto& [what, each] : runs) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(failureWait(each).has_value());
        // Even with one failure in a row and an empty second argument, none of these records is
        // held.
        EXPECT_EQ(heldUntil(each, {}, 1, now), std::nullopt);
    }
}

TEST(RetryWaitTest, AFailureOfUnknownCauseBacksOffAsATransientOneDoes) {
    const auto failed = run(RunOutcome::failed, "restic_failed");
    // The pause starts at 30 seconds and triples with each failure in a row (30, 90, 270, 810).
    // The next step, 3 × 810 = 2430, would pass the 1800-second cap, so the fifth and ninth
    // failures both wait 1800 seconds.
    const std::pair<std::int64_t, std::chrono::seconds> steps[] = {
        {1, 30s}, {2, 90s}, {3, 270s}, {4, 810s}, {5, 1800s}, {9, 1800s}};
    for (const auto& [inARow, pause] : steps) {
        SCOPED_TRACE(inARow);
        EXPECT_EQ(heldUntil(failed, {}, inARow, now), now + pause);
        // Asking at the exact moment the pause ends gives no hold, so the hold does not cover its
        // end instant.
        EXPECT_EQ(heldUntil(failed, {}, inARow, now + pause), std::nullopt);
    }
}

TEST(RetryWaitTest, AFailureWaitsTheDelayUnlessDatedAhead) {
    const auto failed = now - 10min;
    struct Case {
        const char* what;
        std::optional<Date> failedAt;
        Date at;
        std::optional<Date> expected;
    } cases[] = {
        {"no failure", std::nullopt, now, std::nullopt},
        {"within the delay", failed, now, failed + 1h},
        {"at its end", failed, failed + 1h, std::nullopt},
        {"dated ahead (a clock set back)", now + 1min, now, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument is the delay in seconds. A failure time later than the current moment
        // gives no hold, rather than a wait longer than the delay.
        EXPECT_EQ(retryAfter(c.failedAt, c.at, 3600), c.expected);
    }
}

TEST(RetryWaitTest, OnlyAChangeAfterTheFailureMendsIt) {
    const auto failed = now - 10min;
    EXPECT_FALSE(mendedSince(std::nullopt, failed));
    // A change made before the failure does not mend it.
    EXPECT_FALSE(mendedSince(failed - 1s, failed));
    // The try a change lets go may fail at that same instant.
    EXPECT_FALSE(mendedSince(failed, failed));
    // Only a change strictly after the failure time counts, even when it is only one second later.
    EXPECT_TRUE(mendedSince(failed + 1s, failed));
}

} // namespace
} // namespace stowlark
