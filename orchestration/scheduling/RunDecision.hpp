#pragma once

#include "orchestration/scheduling/DeferralReason.hpp"

#include <optional>
#include <string>
#include <variant>

namespace stowlark {

/// RunDecision is the scheduler's answer for one destination: run now, or postpone for a
/// reason.
class RunDecision {
public:
    struct Run {
        bool operator==(const Run&) const = default;
    };
    struct Postponed {
        DeferralReason reason;
        bool operator==(const Postponed&) const = default;
    };

    using Value = std::variant<Run, Postponed>;

    static RunDecision run() { return RunDecision(Run{}); }
    static RunDecision postponed(DeferralReason reason) {
        return RunDecision(Postponed{std::move(reason)});
    }

    template <typename Case> bool is() const { return std::holds_alternative<Case>(value_); }
    template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }
    const Value& value() const { return value_; }

    /// shouldRun is true exactly for run.
    bool shouldRun() const { return is<Run>(); }

    /// explanation is the postponement's sentence; none for run.
    std::optional<std::string> explanation() const {
        if (const auto* postponed = get_if<Postponed>()) {
            return postponed->reason.explanation();
        }
        return std::nullopt;
    }

    bool operator==(const RunDecision&) const = default;

private:
    explicit RunDecision(Value value) : value_(std::move(value)) {}

    Value value_;
};

} // namespace stowlark
