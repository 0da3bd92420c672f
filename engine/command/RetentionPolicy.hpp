#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// RetentionPolicy is restic's forget policy: which snapshots a forget run keeps.
struct RetentionPolicy {
    std::optional<std::int64_t> keepLast{};
    std::optional<std::int64_t> keepHourly{};
    std::optional<std::int64_t> keepDaily{};
    std::optional<std::int64_t> keepWeekly{};
    std::optional<std::int64_t> keepMonthly{};
    std::optional<std::int64_t> keepYearly{};
    /// keepWithin is a restic duration text, passed on unchanged.
    std::optional<std::string> keepWithin{};
    std::vector<std::string> keepTags{};

    bool operator==(const RetentionPolicy&) const = default;

    /// suggested is the policy offered by default: the last 10, 24 hourly, 14 daily,
    /// 8 weekly, 12 monthly and 3 yearly snapshots.
    static const RetentionPolicy& suggested();

    /// isSafe is true when the policy keeps anything at all: a count (0 included), a
    /// keep-within text (the empty text included) or a tag is present. restic forgets
    /// every snapshot under a policy that is not safe, so forget runs refuse one.
    bool isSafe() const;

    /// arguments lists restic's "--keep-…" flags for the policy, each flag and its value as
    /// separate arguments.
    std::vector<std::string> arguments() const;
};

} // namespace stowlark
