#include "orchestration/scheduling/RetryWait.hpp"

#include "core/model/StowlarkError.hpp"
#include "core/system/Clock.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

const Date now = dateFromUnixSeconds(1'800'000'000);

RunRecord run(RunOutcome outcome, std::optional<std::string> code,
              std::optional<std::string> detail = std::nullopt) {
    return RunRecord("id", "repository", std::nullopt, RunKind::backup, outcome, now, now,
                     std::nullopt, 0, 0, 0, 0, 0, 0, false, std::move(code), std::move(detail), 1);
}

TEST(RetryWaitTest, OnlyAFailureThatTryingAgainCannotMendIsLasting) {
    const auto signIn =
        StowlarkError::permissionDenied(std::nullopt, "", StowlarkError::Refuser::sftpServer);
    struct Case {
        const char* what;
        RunRecord run;
        bool lasting;
    } cases[] = {
        {"a wrong password", run(RunOutcome::failed, "wrong_password"), true},
        {"a refused sign-in, as stored",
         run(RunOutcome::failed, "permission_denied", signIn.plainEnglishMessage() + " [x]"), true},
        {"an unknown host key", run(RunOutcome::failed, "host_key_unverified"), true},
        {"out of reach", run(RunOutcome::failed, "network_unreachable"), false},
        {"busy", run(RunOutcome::failed, "repo_locked"), false},
        {"a code of another version", run(RunOutcome::failed, "no_such_code"), false},
        {"no code", run(RunOutcome::failed, std::nullopt), false},
        {"stopped", run(RunOutcome::canceled, "canceled"), false},
        {"a stop stored as failed", run(RunOutcome::failed, "canceled"), false},
        {"succeeded", run(RunOutcome::succeeded, std::nullopt), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failedLastingly(c.run), c.lasting);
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
        EXPECT_EQ(retryAfter(c.failedAt, c.at, 3600), c.expected);
    }
}

TEST(RetryWaitTest, OnlyAChangeAfterTheFailureMendsIt) {
    const auto failed = now - 10min;
    EXPECT_FALSE(mendedSince(std::nullopt, failed));
    EXPECT_FALSE(mendedSince(failed - 1s, failed));
    // The try a change lets go may fail at that same instant.
    EXPECT_FALSE(mendedSince(failed, failed));
    EXPECT_TRUE(mendedSince(failed + 1s, failed));
}

} // namespace
} // namespace stowlark
