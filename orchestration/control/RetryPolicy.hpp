#pragma once

#include "core/model/StowlarkError.hpp"

#include <cstdint>
#include <variant>

namespace stowlark {

/// RetryPolicy decides, after a backup attempt has failed, whether another attempt follows and
/// after what pause. A plain value: the same error, attempt and random fraction always give the
/// same verdict; the caller draws the fraction that spreads the pauses.
struct RetryPolicy {
    /// GiveUpReason is why no further attempt follows.
    class GiveUpReason {
    public:
        /// AttemptsExhausted: the attempt with this number was the last one allowed.
        struct AttemptsExhausted {
            std::int64_t after = 0;
            bool operator==(const AttemptsExhausted&) const = default;
        };
        /// Permanent: the failure does not go away by itself.
        struct Permanent {
            bool operator==(const Permanent&) const = default;
        };
        /// Canceled: the run was stopped.
        struct Canceled {
            bool operator==(const Canceled&) const = default;
        };

        static GiveUpReason attemptsExhausted(std::int64_t after) {
            return GiveUpReason(AttemptsExhausted{after});
        }
        static GiveUpReason permanent() { return GiveUpReason(Permanent{}); }
        static GiveUpReason canceled() { return GiveUpReason(Canceled{}); }

        template <typename Case> bool is() const { return std::holds_alternative<Case>(value_); }
        template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }

        bool operator==(const GiveUpReason&) const = default;

    private:
        using Value = std::variant<AttemptsExhausted, Permanent, Canceled>;
        explicit GiveUpReason(Value value) : value_(value) {}
        Value value_;
    };

    /// Verdict is what follows a failed attempt: another one after a pause, or none.
    class Verdict {
    public:
        /// Retry: try again after this many seconds.
        struct Retry {
            double after = 0;
            bool operator==(const Retry&) const = default;
        };
        /// GiveUp: no further attempt, for this reason.
        struct GiveUp {
            GiveUpReason reason;
            bool operator==(const GiveUp&) const = default;
        };

        static Verdict retry(double after) { return Verdict(Retry{after}); }
        static Verdict giveUp(GiveUpReason reason) { return Verdict(GiveUp{reason}); }

        template <typename Case> bool is() const { return std::holds_alternative<Case>(value_); }
        template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }

        bool operator==(const Verdict&) const = default;

    private:
        using Value = std::variant<Retry, GiveUp>;
        explicit Verdict(Value value) : value_(value) {}
        Value value_;
    };

    /// maximumAttempts is the attempt number at which transient failures stop being retried.
    std::int64_t maximumAttempts = 4;
    /// initialDelay is the pause in seconds after the first failed attempt, before jitter.
    double initialDelay = 30;
    /// multiplier is the factor by which the pause grows from one attempt to the next.
    double multiplier = 3;
    /// maximumDelay is the ceiling of the pause in seconds, before jitter.
    double maximumDelay = 1800;
    /// jitterFraction is the largest share of the pause that the random fraction adds or removes.
    double jitterFraction = 0.2;

    /// standard is the policy of backups: 4 attempts, pauses of 30, 90 and 270 seconds ± 20 %.
    static RetryPolicy standard() { return RetryPolicy{4, 30, 3, 1800, 0.2}; }
    /// verification allows 2 attempts with a first pause of 60 seconds.
    static RetryPolicy verification() { return RetryPolicy{2, 60, 3, 1800, 0.2}; }

    /// verdict judges the failure of the attempt with the given number (1 for the first), with
    /// a random fraction from 0 to 1 for the pause.
    Verdict verdict(const StowlarkError& error, std::int64_t attempt, double randomFraction) const;

    /// delay is the pause in seconds after the attempt with the given number; an attempt
    /// number below 1 counts as the first. Never shorter than one second.
    double delay(std::int64_t attempt, double randomFraction) const;

    bool operator==(const RetryPolicy&) const = default;
};

} // namespace stowlark
