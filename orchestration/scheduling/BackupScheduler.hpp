#pragma once

#include "core/model/BackupSchedule.hpp"
#include "core/system/Calendar.hpp"
#include "core/system/Clock.hpp"
#include "orchestration/scheduling/RunConditions.hpp"
#include "orchestration/scheduling/RunDecision.hpp"
#include "platform/network/NetworkStateProviding.hpp"
#include "platform/power/PowerStateProviding.hpp"

#include <memory>
#include <optional>
#include <string>

namespace stowlark {

/// BackupScheduler decides whether an automatic backup of one destination should start now,
/// and if not, why not: pure rules over a request, the clock, the calendar and what the power
/// and network probes report at that moment. It keeps no state; safe to use from any thread
/// as far as its probes are.
class BackupScheduler {
public:
    /// Destination is a destination that can be disconnected (an external disk): its name
    /// for people and whether it is attached now.
    struct Destination {
        std::string name;
        bool isConnected = false;
        bool operator==(const Destination&) const = default;
    };

    /// Request is everything the caller knows about one destination and its source set.
    struct Request {
        BackupSchedule schedule;
        /// lastSuccess is the finish of the last successful backup to the destination.
        std::optional<Date> lastSuccess;
        RunConditions conditions;
        bool isPaused = false;
        /// destination is present only for a destination that can be disconnected.
        std::optional<Destination> destination;
        /// destinationIsNetworked: only then do the network rules apply.
        bool destinationIsNetworked = false;
        /// isManualRequest: the user asked; schedule, pause, quiet hours, power and network
        /// are then not considered.
        bool isManualRequest = false;
        /// heldUntil: after a failure that trying again cannot mend, automatic backups wait
        /// until then (see heldUntil in RetryWait).
        std::optional<Date> heldUntil{};
        /// heldBacksOff: the hold is the pause after a failure of unknown cause, not a wait
        /// for a mend.
        bool heldBacksOff = false;
        /// heldForKeyring: the hold is a wait for the keyring to hand over the password, which
        /// ends as soon as it can be read.
        bool heldForKeyring = false;
    };

    BackupScheduler(std::shared_ptr<ClockProviding> clock,
                    std::shared_ptr<PowerStateProviding> power,
                    std::shared_ptr<NetworkStateProviding> network, Calendar calendar);

    /// decide applies the rules in order (a disconnected disk, a manual request, pause, the
    /// schedule, a failure being waited out, quiet hours, power, network) and answers with the
    /// first that decides.
    RunDecision decide(const Request& request) const;

    /// nextRun is when a schedule next falls: a daily schedule's next wall-clock time after
    /// now, an hour after the last success (or after now) for the others; none for manual.
    std::optional<Date> nextRun(const BackupSchedule& schedule,
                                std::optional<Date> lastSuccess) const;

private:
    std::optional<DeferralReason> scheduleObjection(const Request& request, Date now) const;
    std::optional<DeferralReason> powerObjection(const RunConditions& conditions) const;
    std::optional<DeferralReason> networkObjection(const RunConditions& conditions) const;

    std::shared_ptr<ClockProviding> clock_;
    std::shared_ptr<PowerStateProviding> power_;
    std::shared_ptr<NetworkStateProviding> network_;
    Calendar calendar_;
};

} // namespace stowlark
