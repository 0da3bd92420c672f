#pragma once

#include "core/system/Date.hpp"

#include <cstdint>
#include <optional>
#include <variant>

namespace stowlark {

/// DrillSchedule answers whether a restore drill of one destination is due now, and if not,
/// when it will be: a pure function of the last drill, the interval and the current time.
struct DrillSchedule {
    DrillSchedule() = delete;

    /// Decision is notDue with the time the next drill becomes due, or run.
    class Decision {
    public:
        struct NotDue {
            Date nextDue;
            bool operator==(const NotDue&) const = default;
        };
        struct Run {
            bool operator==(const Run&) const = default;
        };

        using Value = std::variant<NotDue, Run>;

        static Decision notDue(Date nextDue) { return Decision(NotDue{nextDue}); }
        static Decision run() { return Decision(Run{}); }

        template <typename Case> bool is() const { return std::holds_alternative<Case>(value_); }
        template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }
        const Value& value() const { return value_; }

        bool operator==(const Decision&) const = default;

    private:
        explicit Decision(Value value) : value_(value) {}

        Value value_;
    };

    /// decide: run without a last drill or when it is dated after now; otherwise the next
    /// drill falls the interval (at least one day, of 86,400 s each) after the last one,
    /// passed or failed, and is due from that moment on. A drill that could not run since
    /// (lastNotRun) holds the next one off for a while.
    static Decision decide(std::optional<Date> lastDrill, std::int64_t intervalDays, Date now,
                           std::optional<Date> lastNotRun = std::nullopt);
};

} // namespace stowlark
