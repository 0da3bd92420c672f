#pragma once

#include "core/model/LockInfo.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace stowlark {

/// StaleLockDetector judges the restic lock that made a backup fail: left behind by a run on
/// this computer whose process is gone, probably stale because it is old, or probably held by
/// a run that is still going. Immutable; usable from any thread.
class StaleLockDetector {
public:
    /// Assessment is the verdict on one lock.
    class Assessment {
    public:
        /// AbandonedByThisMac: the lock names this computer and a process that no longer exists.
        struct AbandonedByThisMac {
            std::optional<std::int64_t> processID;
            bool operator==(const AbandonedByThisMac&) const = default;
        };
        /// LikelyStale: restic counts the lock stale for its age (LockInfo::staleAfter); host
        /// as the lock gives it.
        struct LikelyStale {
            double age = 0;
            std::optional<std::string> host;
            bool operator==(const LikelyStale&) const = default;
        };
        /// ProbablyActive: neither of the above, so a run probably still holds the lock; its
        /// age is negative when the lock is dated ahead of this computer's clock.
        struct ProbablyActive {
            std::optional<std::string> host;
            std::optional<double> age;
            bool operator==(const ProbablyActive&) const = default;
        };

        static Assessment abandonedByThisMac(std::optional<std::int64_t> processID) {
            return Assessment(AbandonedByThisMac{processID});
        }
        static Assessment likelyStale(double age, std::optional<std::string> host) {
            return Assessment(LikelyStale{age, std::move(host)});
        }
        static Assessment probablyActive(std::optional<std::string> host,
                                         std::optional<double> age) {
            return Assessment(ProbablyActive{std::move(host), age});
        }

        template <typename Case> bool is() const { return std::holds_alternative<Case>(value_); }
        template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }

        /// mayOfferUnlock is whether offering to remove the lock is reasonable: false only
        /// for probablyActive.
        bool mayOfferUnlock() const { return !is<ProbablyActive>(); }

        bool operator==(const Assessment&) const = default;

    private:
        using Value = std::variant<AbandonedByThisMac, LikelyStale, ProbablyActive>;
        explicit Assessment(Value value) : value_(std::move(value)) {}
        Value value_;
    };

    /// ProcessProbe tells whether a process identifier is alive on this computer.
    using ProcessProbe = std::function<bool(std::int64_t processID)>;

    /// StaleLockDetector judges locks with this computer's host name and a liveness probe,
    /// which must be safe to call from any thread.
    StaleLockDetector(std::string localHostname, ProcessProbe isProcessAlive);

    /// assess judges a lock from its host, process identifier and age only; a missing detail
    /// leads to the cautious verdict. The probe is asked at most once.
    Assessment assess(const LockInfo& lock) const;

    /// explanation is one paragraph for people about the verdict.
    static std::string explanation(const Assessment& assessment);

    const std::string& localHostname() const { return localHostname_; }

private:
    std::string localHostname_;
    ProcessProbe isProcessAlive_;
};

} // namespace stowlark
