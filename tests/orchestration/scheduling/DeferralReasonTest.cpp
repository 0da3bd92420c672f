/*
 * Checks that every DeferralReason factory yields a fixed user-facing sentence and a flag saying
 * whether the reason is worth surfacing, and that RunDecision::postponed passes the same sentence
 * through unchanged. A second test ties the not-due sentence to RelativeTimeFormatter in full
 * units, measured against the system clock, and a third checks that a run decision carries no
 * explanation and that postponed decisions compare by their reason's contents.
 */
#include "orchestration/scheduling/DeferralReason.hpp"

#include "core/system/Clock.hpp"
#include "core/text/RelativeTime.hpp"
#include "orchestration/scheduling/RunDecision.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// In this table only the not-due and manual-only reasons are not worth surfacing. The low-battery
// rows pin how a fraction becomes a percentage: 0.199 reads as 19%, not 20%, and a NaN level with
// an infinite threshold still produces a sentence, with the level at 0% and the threshold clamped
// to a maximum count.
TEST(DeferralReasonTest, EachReasonHasItsSentence) {
    // A non-finite threshold is paired with a NaN level so that formatting both is exercised in
    // one row.
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        DeferralReason reason;
        const char* explanation;
        bool worthSurfacing;
    } cases[] = {
        {DeferralReason::scheduleNotDue(std::nullopt), "Not due yet.", false},
        {DeferralReason::quietHours({22, 0, 7, 0, true}),
         "Waiting until after your quiet hours (22:00 – 07:00).", true},
        {DeferralReason::lowBattery(0.19, 0.2),
         "Battery is at 19%. Stowlark waits until 20% or until you plug in.", true},
        // The products 28.999999999999996 and 56.99999999999999 stand for 29 and 57.
        {DeferralReason::lowBattery(0.29, 0.57),
         "Battery is at 29%. Stowlark waits until 57% or until you plug in.", true},
        {DeferralReason::lowBattery(0.199, 0.2),
         "Battery is at 19%. Stowlark waits until 20% or until you plug in.", true},
        {DeferralReason::lowBattery(std::nan(""), infinity),
         "Battery is at 0%. Stowlark waits until 9223372036854775807% or until you plug in.", true},
        {DeferralReason::destinationNotConnected("Backup Disk"), "“Backup Disk” is not connected.",
         true},
        {DeferralReason::paused(), "Backups are paused.", true},
        {DeferralReason::expensiveNetwork(),
         "This looks like a metered connection, so Stowlark is waiting for wi-fi.", true},
        {DeferralReason::constrainedNetwork(), "Low Data Mode is on, so Stowlark is waiting.",
         true},
        {DeferralReason::networkUnreachable(), "No network connection.", true},
        {DeferralReason::manualScheduleOnly(), "This backup only runs when you ask it to.", false},
        {DeferralReason::lastingFailure(),
         "The last try failed for a reason that trying again will not mend, so Stowlark waits up "
         "to an hour before it tries again. “Back up now” tries at once.",
         true},
        {DeferralReason::keyringUnreadable(),
         "The last try could not read this destination's password from your keyring, so "
         "Stowlark waits until the keyring can be read, and tries again within an hour. “Back "
         "up now” tries at once.",
         true},
        {DeferralReason::failureBackOff(),
         "The last try failed, so Stowlark waits a little longer after each failure before it "
         "tries again, at most 30 minutes. “Back up now” tries at once.",
         true},
    };
    for (const auto& c : cases) {
        // Tracing by the sentence names the failing row in the test output.
        SCOPED_TRACE(c.explanation);
        EXPECT_EQ(c.reason.explanation(), c.explanation);
        EXPECT_EQ(c.reason.isWorthSurfacing(), c.worthSurfacing);
        // Wrapping the reason in a postponed decision must not change its wording.
        EXPECT_EQ(RunDecision::postponed(c.reason).explanation(), c.explanation);
    }
}

// The expected text comes from a second reading of the clock. The half day beyond three days
// leaves room for the clock to move between the two readings without changing the phrase.
TEST(DeferralReasonTest, NextBackupIsToldFromTheSystemsCurrentTimeInFullUnits) {
    const Date nextDue = SystemClock().now() + 3 * 24h + 12h;
    const RelativeTimeFormatter full(RelativeTimeFormatter::UnitsStyle::full);
    EXPECT_EQ(DeferralReason::scheduleNotDue(nextDue).explanation(),
              "Next backup " + full.phrase(nextDue, SystemClock().now()) + ".");
}

TEST(DeferralReasonTest, RunHasNoExplanation) {
    EXPECT_TRUE(RunDecision::run().shouldRun());
    EXPECT_EQ(RunDecision::run().explanation(), std::nullopt);
    EXPECT_FALSE(RunDecision::postponed(DeferralReason::paused()).shouldRun());
    // A not-due reason with no date differs from one holding a default Date, so equality compares
    // whether the optional date is set, not only the reason's kind.
    EXPECT_NE(RunDecision::postponed(DeferralReason::scheduleNotDue(std::nullopt)),
              RunDecision::postponed(DeferralReason::scheduleNotDue(Date{})));
}

} // namespace
} // namespace stowlark
