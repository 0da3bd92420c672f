/*
 * Checks RetentionPolicy: isSafe holds as soon as any keep rule is present, and arguments writes
 * the present rules as keep flags in a fixed order.
 */
#include "engine/command/RetentionPolicy.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using Arguments = std::vector<std::string>;

// A present zero, a negative count and an empty keep-within text all count as keeping something.
// Only a policy with every field absent is unsafe.
TEST(RetentionPolicyTest, SafeOnlyWhenItKeepsSomething) {
    struct Case {
        const char* label;
        RetentionPolicy policy;
        bool safe;
    } cases[] = {
        {"all empty", {}, false},
        {"keep last zero", {.keepLast = 0}, true},
        {"keep hourly", {.keepHourly = 1}, true},
        {"keep daily", {.keepDaily = 1}, true},
        {"keep weekly", {.keepWeekly = 1}, true},
        {"keep monthly", {.keepMonthly = 1}, true},
        {"keep yearly negative", {.keepYearly = -1}, true},
        {"keep within the empty text", {.keepWithin = ""}, true},
        {"one tag", {.keepTags = {"important"}}, true},
        {"suggested", RetentionPolicy::suggested(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.policy.isSafe(), c.safe);
    }
}

// Counts come first, from last to yearly, then --keep-within, then one --keep-tag per tag.
// suggested() keeps 10 last, 24 hourly, 14 daily, 8 weekly, 12 monthly and 3 yearly.
TEST(RetentionPolicyTest, ArgumentsFollowTheFlagOrder) {
    struct Case {
        const char* label;
        RetentionPolicy policy;
        Arguments arguments;
    } cases[] = {
        {"all empty", {}, {}},
        {"one tag", {.keepTags = {"important"}}, {"--keep-tag", "important"}},
        {"suggested",
         RetentionPolicy::suggested(),
         {"--keep-last", "10", "--keep-hourly", "24", "--keep-daily", "14", "--keep-weekly", "8",
          "--keep-monthly", "12", "--keep-yearly", "3"}},
        {"within and tags after the counts",
         {.keepLast = 0, .keepWithin = "1y2m3d", .keepTags = {"a", "b"}},
         {"--keep-last", "0", "--keep-within", "1y2m3d", "--keep-tag", "a", "--keep-tag", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.policy.arguments(), c.arguments);
    }
}

} // namespace
} // namespace stowlark
