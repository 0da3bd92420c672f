/*
 * Holds restic's forget policy and turns it into "--keep-…" flags. A count or keep-within flag is
 * emitted only when present, in a fixed order: counts from last to yearly, then keep-within, then
 * one "--keep-tag" per tag. isSafe tests only for presence, so a count of 0 makes a policy safe.
 */
#include "engine/command/RetentionPolicy.hpp"

#include <fmt/format.h>

namespace stowlark {

const RetentionPolicy& RetentionPolicy::suggested() {
    // Fields in declaration order: keepLast 10, hourly 24, daily 14, weekly 8, monthly 12, yearly
    // 3, no keep-within and no tags.
    static const RetentionPolicy policy{10, 24, 14, 8, 12, 3, std::nullopt, {}};
    return policy;
}

bool RetentionPolicy::isSafe() const {
    // Each optional is tested for presence and not for value, so keepLast of 0 still counts as
    // safe.
    return keepLast || keepHourly || keepDaily || keepWeekly || keepMonthly || keepYearly ||
           keepWithin || !keepTags.empty();
}

std::vector<std::string> RetentionPolicy::arguments() const {
    std::vector<std::string> args;
    // Adds the flag with its count in decimal only when the count is present, for example
    // "--keep-daily 14".
    const auto count = [&args](const char* flag, const std::optional<std::int64_t>& n) {
        if (n) {
            args.insert(args.end(), {flag, fmt::format("{}", *n)});
        }
    };
    count("--keep-last", keepLast);
    count("--keep-hourly", keepHourly);
    count("--keep-daily", keepDaily);
    count("--keep-weekly", keepWeekly);
    count("--keep-monthly", keepMonthly);
    count("--keep-yearly", keepYearly);
    if (keepWithin) {
        args.insert(args.end(), {"--keep-within", *keepWithin});
    }
    for (const auto& tag : keepTags) {
        args.insert(args.end(), {"--keep-tag", tag});
    }
    return args;
}

} // namespace stowlark
