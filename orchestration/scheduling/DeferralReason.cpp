#include "orchestration/scheduling/DeferralReason.hpp"

#include "core/model/Overloaded.hpp"
#include "core/system/Clock.hpp"
#include "core/text/RelativeTime.hpp"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace stowlark {

namespace {

// wholePercent is the fraction in whole percent, the fraction dropped. The product is nudged
// by far less than a hundredth of a percent first, so that a fraction such as 0.29, whose
// product in binary is 28.999999999999996, reads as the 29 it stands for and not as 28.
std::int64_t wholePercent(double fraction) {
    const double percent = fraction * 100;
    if (std::isnan(percent)) {
        return 0;
    }
    const double nudged = std::trunc(percent + std::copysign(1e-9, percent));
    // 2^63 is exact as a double; anything at or beyond it does not fit.
    if (nudged >= 9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (nudged < -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(nudged);
}

std::string nextBackupSentence(const std::optional<Date>& nextDue) {
    if (!nextDue) {
        return "Not due yet.";
    }
    static const RelativeTimeFormatter formatter(RelativeTimeFormatter::UnitsStyle::full);
    return "Next backup " + formatter.phrase(*nextDue, SystemClock().now()) + ".";
}

} // namespace

std::string DeferralReason::explanation() const {
    return std::visit(
        Overloaded{
            [](const ScheduleNotDue& reason) { return nextBackupSentence(reason.nextDue); },
            [](const QuietHours& reason) {
                return "Waiting until after your quiet hours (" + reason.hours.displayName() + ").";
            },
            [](const LowBattery& reason) {
                return fmt::format(
                    "Battery is at {}%. Stowlark waits until {}% or until you plug in.",
                    wholePercent(reason.fraction), wholePercent(reason.minimum));
            },
            [](const DestinationNotConnected& reason) {
                return "“" + reason.name + "” is not connected.";
            },
            [](const Paused&) { return std::string("Backups are paused."); },
            [](const ExpensiveNetwork&) {
                return std::string(
                    "This looks like a metered connection, so Stowlark is waiting for wi-fi.");
            },
            [](const ConstrainedNetwork&) {
                return std::string("Low Data Mode is on, so Stowlark is waiting.");
            },
            [](const NetworkUnreachable&) { return std::string("No network connection."); },
            [](const ManualScheduleOnly&) {
                return std::string("This backup only runs when you ask it to.");
            },
            [](const LastingFailure&) {
                return std::string(
                    "The last try failed for a reason that trying again will not mend, so "
                    "Stowlark waits up to an hour before it tries again. “Back up now” tries at "
                    "once.");
            },
            // The tick looks at the keyring once a minute without asking, and a look that
            // reads the password ends the wait at once.
            [](const KeyringUnreadable&) {
                return std::string(
                    "The last try could not read this destination's password from your "
                    "keyring, so Stowlark waits until the keyring can be read, and tries again "
                    "within an hour. “Back up now” tries at once.");
            },
            [](const FailureBackOff&) {
                return std::string("The last try failed, so Stowlark waits a little longer after "
                                   "each failure before it tries again, at most 30 minutes. “Back "
                                   "up now” tries at once.");
            },
        },
        value_);
}

bool DeferralReason::isWorthSurfacing() const {
    return !is<ScheduleNotDue>() && !is<ManualScheduleOnly>();
}

} // namespace stowlark
