#include "orchestration/scheduling/RetryWait.hpp"

#include "core/model/StowlarkError.hpp"
#include "core/system/Clock.hpp"

#include <algorithm>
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

// The one table of waits: an hour for what the user must mend, ended by what mends it and
// nothing else; a failure of unknown cause backs off as a transient one; the rest hold nothing.
TEST(RetryWaitTest, EachFailureWaitsForWhatMendsItAndNothingElse) {
    using enum Mender;
    const auto signIn =
        StowlarkError::permissionDenied(std::nullopt, "", StowlarkError::Refuser::sftpServer);
    const Mender all[] = {userStart,  locationChanged, diskConnected,
                          spaceFreed, passwordEntered, keyringReadable};
    struct Case {
        const char* what;
        RunRecord run;
        std::optional<std::chrono::seconds> waits;
        std::vector<Mender> menders;
    } cases[] = {
        // Another disk of the same name may have been the one plugged in.
        {"a wrong password",
         run(RunOutcome::failed, "wrong_password"),
         1h,
         {userStart, locationChanged, diskConnected, passwordEntered}},
        {"no saved password",
         run(RunOutcome::failed, "password_missing"),
         1h,
         {userStart, passwordEntered}},
        {"a locked keyring",
         run(RunOutcome::failed, "keyring_unavailable"),
         1h,
         {userStart, passwordEntered, keyringReadable}},
        {"no backup there",
         run(RunOutcome::failed, "repo_not_found"),
         1h,
         {userStart, locationChanged, diskConnected}},
        {"a full destination",
         run(RunOutcome::failed, "disk_full"),
         1h,
         {userStart, locationChanged, diskConnected, spaceFreed}},
        {"a refused sign-in, as stored",
         run(RunOutcome::failed, "permission_denied", signIn.plainEnglishMessage() + " [x]"),
         1h,
         {userStart, locationChanged}},
        {"an unknown host key",
         run(RunOutcome::failed, "host_key_unverified"),
         1h,
         {userStart, locationChanged}},
        {"a failure of unknown cause, the first",
         run(RunOutcome::failed, "restic_failed"),
         30s,
         {userStart, locationChanged, diskConnected}},
        {"output not understood",
         run(RunOutcome::failed, "malformed_output"),
         30s,
         {userStart, locationChanged, diskConnected}},
        {"out of reach", run(RunOutcome::failed, "network_unreachable"), std::nullopt, {}},
        {"busy", run(RunOutcome::failed, "repo_locked"), std::nullopt, {}},
        {"a code of another version", run(RunOutcome::failed, "no_such_code"), std::nullopt, {}},
        {"no code", run(RunOutcome::failed, std::nullopt), std::nullopt, {}},
        {"stopped", run(RunOutcome::canceled, "canceled"), std::nullopt, {}},
        {"a stop stored as failed", run(RunOutcome::failed, "canceled"), std::nullopt, {}},
        {"succeeded", run(RunOutcome::succeeded, std::nullopt), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto expected = c.waits ? std::optional<Date>(now + *c.waits) : std::optional<Date>();
        EXPECT_EQ(heldUntil(c.run, {}, 1, now), expected);
        for (const auto mender : all) {
            SCOPED_TRACE(static_cast<int>(mender));
            const bool mends = std::ranges::find(c.menders, mender) != c.menders.end();
            const MendsSeen seen{{mender, now + 1s}};
            EXPECT_EQ(heldUntil(c.run, seen, 1, now + 1s), mends ? std::nullopt : expected);
            // Seen before the failure, it mends nothing.
            EXPECT_EQ(heldUntil(c.run, {{mender, now - 1s}}, 1, now), expected);
        }
    }
}

TEST(RetryWaitTest, AFailureOfUnknownCauseBacksOffAsATransientOneDoes) {
    const auto failed = run(RunOutcome::failed, "restic_failed");
    const std::pair<std::int64_t, std::chrono::seconds> steps[] = {
        {1, 30s}, {2, 90s}, {3, 270s}, {4, 810s}, {5, 1800s}, {9, 1800s}};
    for (const auto& [inARow, pause] : steps) {
        SCOPED_TRACE(inARow);
        EXPECT_EQ(heldUntil(failed, {}, inARow, now), now + pause);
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
