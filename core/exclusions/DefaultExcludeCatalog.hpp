#pragma once

#include "core/exclusions/ExcludeRuleSet.hpp"
#include "core/model/RawValue.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// DefaultExcludeCatalog is the fixed, ordered list of things that are not worth backing
/// up or are harmful to copy, from which every new source set's exclusions start.
namespace DefaultExcludeCatalog {

/// Category is the group of a rule; its raw value is also its title for people.
enum class Category {
    caches,
    trash,
    packageManagers,
    virtualMachines,
    systemBookkeeping,
    otherBackups,
};

/// rawValue is the category's title, such as "Rebuildable dependencies".
std::string_view rawValue(Category category);

/// explanation is the one or two sentences that say why the category is left out.
std::string_view explanation(Category category);

/// Rule pairs a restic exclusion pattern with its reason and category.
struct Rule {
    std::string pattern;
    std::string reason;
    Category category = Category::caches;
    bool isProtective = false;

    /// id identifies a rule by its pattern.
    const std::string& id() const { return pattern; }

    bool operator==(const Rule&) const = default;
};

/// rules is the whole catalogue in its fixed order, built once on first use.
const std::vector<Rule>& rules();

/// rule is the first rule whose pattern equals the text exactly (with case), if any.
std::optional<Rule> rule(std::string_view pattern);

/// rules lists the rules of one category in catalogue order.
std::vector<Rule> rules(Category category);

/// ruleSet is the default rule set: every catalogue pattern as a case-insensitive pattern,
/// tagged caches and cloud placeholders left out, and the marker ".nobackup".
ExcludeRuleSet ruleSet();

} // namespace DefaultExcludeCatalog

template <>
std::optional<DefaultExcludeCatalog::Category>
fromRawValue<DefaultExcludeCatalog::Category>(std::string_view text);
template <>
std::span<const DefaultExcludeCatalog::Category> allCases<DefaultExcludeCatalog::Category>();

} // namespace stowlark
