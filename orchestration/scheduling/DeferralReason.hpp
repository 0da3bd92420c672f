#pragma once

#include "core/system/Date.hpp"
#include "orchestration/scheduling/QuietHours.hpp"

#include <optional>
#include <string>
#include <variant>

namespace stowlark {

/// DeferralReason says why an automatic backup is postponed, with one sentence for people.
class DeferralReason {
public:
    /// ScheduleNotDue: the schedule's next run lies ahead, at nextDue when it is known.
    struct ScheduleNotDue {
        std::optional<Date> nextDue;
        bool operator==(const ScheduleNotDue&) const = default;
    };
    /// QuietHours: the current time lies in the quiet hours carried here.
    struct QuietHours {
        stowlark::QuietHours hours;
        bool operator==(const QuietHours&) const = default;
    };
    /// LowBattery: on battery power with a charge below the minimum.
    struct LowBattery {
        double fraction = 0;
        double minimum = 0;
        bool operator==(const LowBattery&) const = default;
    };
    /// DestinationNotConnected: the destination's disk, named here, is not attached.
    struct DestinationNotConnected {
        std::string name;
        bool operator==(const DestinationNotConnected&) const = default;
    };
    struct Paused {
        bool operator==(const Paused&) const = default;
    };
    struct ExpensiveNetwork {
        bool operator==(const ExpensiveNetwork&) const = default;
    };
    struct ConstrainedNetwork {
        bool operator==(const ConstrainedNetwork&) const = default;
    };
    struct NetworkUnreachable {
        bool operator==(const NetworkUnreachable&) const = default;
    };
    struct ManualScheduleOnly {
        bool operator==(const ManualScheduleOnly&) const = default;
    };
    /// LastingFailure: the destination's last try failed for a reason that trying again
    /// cannot mend, and nothing that could mend it has changed since.
    struct LastingFailure {
        bool operator==(const LastingFailure&) const = default;
    };

    /// FailureBackOff: the destination's last try failed for a reason that is not known, and
    /// the pause after it, which grows with each failure in a row, has not passed.
    struct FailureBackOff {
        bool operator==(const FailureBackOff&) const = default;
    };

    /// KeyringUnreadable: the destination's last try could not read its password from the
    /// keyring (locked, not unlocked when asked, or silent), and the keyring has not been
    /// readable since.
    struct KeyringUnreadable {
        bool operator==(const KeyringUnreadable&) const = default;
    };

    using Value =
        std::variant<ScheduleNotDue, QuietHours, LowBattery, DestinationNotConnected, Paused,
                     ExpensiveNetwork, ConstrainedNetwork, NetworkUnreachable, ManualScheduleOnly,
                     LastingFailure, FailureBackOff, KeyringUnreadable>;

    static DeferralReason scheduleNotDue(std::optional<Date> nextDue) {
        return DeferralReason(ScheduleNotDue{nextDue});
    }
    static DeferralReason quietHours(stowlark::QuietHours hours) {
        return DeferralReason(QuietHours{hours});
    }
    static DeferralReason lowBattery(double fraction, double minimum) {
        return DeferralReason(LowBattery{fraction, minimum});
    }
    static DeferralReason destinationNotConnected(std::string name) {
        return DeferralReason(DestinationNotConnected{std::move(name)});
    }
    static DeferralReason paused() { return DeferralReason(Paused{}); }
    static DeferralReason expensiveNetwork() { return DeferralReason(ExpensiveNetwork{}); }
    static DeferralReason constrainedNetwork() { return DeferralReason(ConstrainedNetwork{}); }
    static DeferralReason networkUnreachable() { return DeferralReason(NetworkUnreachable{}); }
    static DeferralReason manualScheduleOnly() { return DeferralReason(ManualScheduleOnly{}); }
    static DeferralReason lastingFailure() { return DeferralReason(LastingFailure{}); }
    static DeferralReason failureBackOff() { return DeferralReason(FailureBackOff{}); }
    static DeferralReason keyringUnreadable() { return DeferralReason(KeyringUnreadable{}); }

    template <typename Case> bool is() const { return std::holds_alternative<Case>(value_); }
    template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }
    const Value& value() const { return value_; }

    /// explanation is the reason as one sentence for people. A next run is told relative to
    /// the system's current time, in the process's locale ("Next backup in 2 hours.").
    std::string explanation() const;

    /// isWorthSurfacing is false for the reasons that are the schedule working as meant: not
    /// due yet, and manual only.
    bool isWorthSurfacing() const;

    bool operator==(const DeferralReason&) const = default;

private:
    explicit DeferralReason(Value value) : value_(std::move(value)) {}

    Value value_;
};

} // namespace stowlark
