/*
 * Tests `ExcludeRuleSet`. `merging` returns a copy with extra case-insensitive patterns appended
 * and leaves the original as it was. Conversion to and from `Json` leaves out an absent size
 * limit, reads null as absent, and raises `DecodingError` when a required member is missing or has
 * the wrong type. Equality depends on pattern order.
 */
#include "core/exclusions/ExcludeRuleSet.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

// Only the case-insensitive list varies; the other members are fixed so each test can check they
// pass through unchanged.
ExcludeRuleSet ruleSet(std::vector<std::string> caseInsensitive) {
    return ExcludeRuleSet{{"/p"},      std::move(caseInsensitive), true, false, {".nobackup"},
                          std::nullopt};
}

// Each addition is checked against the list as it grows: the second "/a" in the additions is
// dropped, the check is case-sensitive, duplicates already in the list stay, and a match in the
// case-sensitive `{"/p"}` list does not block an addition.
TEST(ExcludeRuleSetTest, MergingAppendsOnlyTextsNotYetInTheCaseInsensitiveList) {
    struct Case {
        const char* label;
        std::vector<std::string> before;
        std::vector<std::string> additional;
        std::vector<std::string> after;
    } cases[] = {
        {"nothing to add", {"/a"}, {}, {"/a"}},
        {"repeats in the additions", {"/a"}, {"/a", "/a/**", "/a"}, {"/a", "/a/**"}},
        {"comparison is with case", {"/volumes/x"}, {"/Volumes/X"}, {"/volumes/x", "/Volumes/X"}},
        {"earlier duplicates stay", {"/d", "/d"}, {"/d"}, {"/d", "/d"}},
        {"a case-sensitive pattern is still added", {}, {"/p"}, {"/p"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto original = ruleSet(c.before);
        const auto merged = original.merging(c.additional);
        EXPECT_EQ(merged.caseInsensitivePatterns, c.after);
        EXPECT_EQ(merged.patterns, original.patterns);
        EXPECT_EQ(merged.excludeIfPresent, original.excludeIfPresent);
        // `merging` works on a copy; the source set keeps its list.
        EXPECT_EQ(original.caseInsensitivePatterns, c.before);
    }
}

TEST(ExcludeRuleSetTest, SizeLimitIsLeftOutWhenAbsentAndReadAsAbsentWhenNull) {
    const Json encoded = ruleSet({"/a"});
    // The size-limit key is left out entirely rather than written as null.
    EXPECT_FALSE(encoded.contains("excludeLargerThan"));
    EXPECT_EQ(encoded.get<ExcludeRuleSet>(), ruleSet({"/a"}));

    auto withNull = encoded;
    // An explicit null decodes the same as a missing key: no limit.
    withNull["excludeLargerThan"] = nullptr;
    EXPECT_FALSE(withNull.get<ExcludeRuleSet>().excludeLargerThan);

    auto limited = ruleSet({});
    // The limit is kept as text, and "2G" survives a round trip unchanged.
    limited.excludeLargerThan = "2G";
    EXPECT_EQ(Json(limited).get<ExcludeRuleSet>(), limited);
}

TEST(ExcludeRuleSetTest, DecodingFailsOnAMissingMemberOrAWrongType) {
    const Json valid = ruleSet({"/a"});
    for (const char* key : {"patterns", "caseInsensitivePatterns", "excludeTaggedCaches",
                            "excludeCloudPlaceholders", "excludeIfPresent"}) {
        SCOPED_TRACE(key);
        auto missing = valid;
        missing.erase(key);
        // Each of the five required members raises `DecodingError` when missing, and again when
        // set to the integer 1.
        EXPECT_THROW(missing.get<ExcludeRuleSet>(), DecodingError);
        auto wrongType = valid;
        wrongType[key] = 1;
        EXPECT_THROW(wrongType.get<ExcludeRuleSet>(), DecodingError);
    }
    auto wrongLimit = valid;
    wrongLimit["excludeLargerThan"] = 5;
    EXPECT_THROW(wrongLimit.get<ExcludeRuleSet>(), DecodingError);
}

TEST(ExcludeRuleSetTest, OrderOfPatternsCountsForEquality) {
    // The patterns form an ordered sequence, so the same two patterns in another order make a
    // different set.
    EXPECT_NE(ruleSet({"/a", "/b"}), ruleSet({"/b", "/a"}));
}

} // namespace
} // namespace stowlark
