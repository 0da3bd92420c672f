/*
 * Tests the built-in exclusion catalogue. `rules()` returns a fixed, ordered list of 35 rules,
 * each with a pattern, category, reason and protective flag. `rules(category)` filters that list
 * while keeping its order, and `rule(text)` looks up one rule by exact pattern. Category titles
 * round-trip as raw values. `ruleSet()` packs every pattern into an `ExcludeRuleSet`.
 */
#include "core/exclusions/DefaultExcludeCatalog.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace stowlark {
namespace {

using DefaultExcludeCatalog::Category;

// The macOS rules stay (harmless here) and the Linux counterparts join their categories.
TEST(DefaultExcludeCatalogTest, HoldsThirtyFiveDistinctRulesInOrder) {
    const auto& rules = DefaultExcludeCatalog::rules();
    ASSERT_EQ(rules.size(), 35u);
    EXPECT_EQ(rules.front().pattern, "**/Library/Caches");
    EXPECT_EQ(rules.back().pattern, "**/Backups.backupdb");
    // The same address on every call shows the list is built once and returned by reference.
    EXPECT_EQ(&rules, &DefaultExcludeCatalog::rules());

    std::set<std::string> distinct;
    int anyDepth = 0;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(rules[i].pattern);
        distinct.insert(rules[i].pattern);
        anyDepth += rules[i].pattern.starts_with("**/") ? 1 : 0;
        // Only the last two rules, at indices 33 and 34, are protective.
        EXPECT_EQ(rules[i].isProtective, i == 33 || i == 34);
        // A rule's id is its pattern, so the distinct-pattern count below also makes the ids
        // unique.
        EXPECT_EQ(rules[i].id(), rules[i].pattern);
    }
    EXPECT_EQ(distinct.size(), 35u);
    // 33 of the 35 patterns match at any depth, leaving two that start some other way.
    EXPECT_EQ(anyDepth, 33);
    EXPECT_EQ(rules[31].reason, "Swap and sleep image — gigabytes of nothing useful.");
}

// What the user reads says what the files are, in words a Linux user knows: no macOS program
// or facility is named.
TEST(DefaultExcludeCatalogTest, TextsNameNoMacOSProgram) {
    // "Mac " keeps its trailing space so that "Mac" inside a longer word such as "Machine" is not
    // flagged; `find` compares with case.
    const char* const macOSWords[] = {"macOS", "Mac ",   "Finder",    "Time Machine",   "Keychain",
                                      "Xcode", "Safari", "Spotlight", "System Settings"};
    std::vector<std::string> texts;
    for (const auto& rule : DefaultExcludeCatalog::rules()) {
        texts.push_back(rule.reason);
    }
    // Category explanations are user-facing too and go through the same check.
    for (const auto category : allCases<Category>()) {
        texts.emplace_back(DefaultExcludeCatalog::explanation(category));
    }
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        for (const char* word : macOSWords) {
            EXPECT_EQ(text.find(word), std::string::npos) << word;
        }
    }
}

TEST(DefaultExcludeCatalogTest, RulesByCategoryFollowCatalogueOrder) {
    // The counts add up to 35, one category for every rule in the catalogue.
    const std::pair<Category, std::size_t> counts[] = {
        {Category::caches, 7},
        {Category::trash, 4},
        {Category::packageManagers, 7},
        {Category::virtualMachines, 7},
        {Category::systemBookkeeping, 8},
        {Category::otherBackups, 2},
    };
    for (const auto& [category, count] : counts) {
        SCOPED_TRACE(std::string(rawValue(category)));
        const auto rules = DefaultExcludeCatalog::rules(category);
        EXPECT_EQ(rules.size(), count);
        for (const auto& rule : rules) {
            EXPECT_EQ(rule.category, category);
        }
    }
    const auto trash = DefaultExcludeCatalog::rules(Category::trash);
    ASSERT_EQ(trash.size(), 4u);
    EXPECT_EQ(trash[0].pattern, "**/.Trash");
    EXPECT_EQ(trash[1].pattern, "**/.Trashes");
    EXPECT_EQ(trash[2].pattern, "**/.local/share/Trash");
    // The order within a category is the order of the full catalogue.
    EXPECT_EQ(trash[3].pattern, "**/.Trash-*");
}

TEST(DefaultExcludeCatalogTest, RuleMatchingComparesWholeTextWithCase) {
    const auto nodeModules = DefaultExcludeCatalog::rule("**/node_modules");
    ASSERT_TRUE(nodeModules);
    // The lookup returns the same rule as index 11 of the full list.
    EXPECT_EQ(*nodeModules, DefaultExcludeCatalog::rules()[11]);
    EXPECT_EQ(nodeModules->reason, "Rebuilt by `npm install` from your lockfile.");
    for (const char* text : {"**/NODE_MODULES", "node_modules", ""}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(DefaultExcludeCatalog::rule(text));
    }
}

TEST(DefaultExcludeCatalogTest, CategoriesReadBackFromTheirExactTitles) {
    const auto all = allCases<Category>();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all.front(), Category::caches);
    EXPECT_EQ(all.back(), Category::otherBackups);
    for (const auto category : all) {
        SCOPED_TRACE(std::string(rawValue(category)));
        EXPECT_EQ(fromRawValue<Category>(rawValue(category)), category);
        EXPECT_FALSE(explanation(category).empty());
    }
    // The raw value is the human title, not the enumerator's spelling, so "caches" does not parse.
    EXPECT_EQ(fromRawValue<Category>("Rebuildable dependencies"), Category::packageManagers);
    EXPECT_FALSE(fromRawValue<Category>("caches"));
    EXPECT_EQ(explanation(Category::trash), "You already decided to delete these.");
}

TEST(DefaultExcludeCatalogTest, RuleSetHoldsEveryPatternCaseInsensitively) {
    // Every pattern goes into the case-insensitive list and the case-sensitive list stays empty;
    // dropping files inside cache-tagged folders, skipping cloud placeholders and honouring
    // `.nobackup` markers are on, and there is no size limit.
    const auto rules = DefaultExcludeCatalog::ruleSet();
    EXPECT_TRUE(rules.patterns.empty());
    ASSERT_EQ(rules.caseInsensitivePatterns.size(), 35u);
    for (std::size_t i = 0; i < 35; ++i) {
        EXPECT_EQ(rules.caseInsensitivePatterns[i], DefaultExcludeCatalog::rules()[i].pattern);
    }
    EXPECT_TRUE(rules.excludeTaggedCaches);
    EXPECT_TRUE(rules.excludeCloudPlaceholders);
    EXPECT_EQ(rules.excludeIfPresent, std::vector<std::string>{".nobackup"});
    EXPECT_FALSE(rules.excludeLargerThan);
    // Two calls give equal sets, and `ExcludeRuleSet::macOSDefaults()` gives that same set.
    EXPECT_EQ(rules, DefaultExcludeCatalog::ruleSet());
    EXPECT_EQ(ExcludeRuleSet::macOSDefaults(), rules);
}

} // namespace
} // namespace stowlark
