#pragma once

#include "core/model/JsonCoding.hpp"

#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// ExcludeRuleSet says what a source set leaves out of its backups. Its texts are handed to
/// restic as they stand: the rule set never parses, normalises or validates them.
struct ExcludeRuleSet {
    std::vector<std::string> patterns;
    std::vector<std::string> caseInsensitivePatterns;
    bool excludeTaggedCaches = false;
    bool excludeCloudPlaceholders = false;
    std::vector<std::string> excludeIfPresent;
    std::optional<std::string> excludeLargerThan;

    bool operator==(const ExcludeRuleSet&) const = default;

    /// macOSDefaults is the default rule set that every new source set starts with, built
    /// afresh on each call from the default exclusion catalogue.
    static ExcludeRuleSet macOSDefaults();

    /// merging returns a copy whose case-insensitive patterns gain each additional text
    /// that they do not already hold exactly, in the given order.
    ExcludeRuleSet merging(const std::vector<std::string>& additionalPatterns) const;
};

void to_json(Json& out, const ExcludeRuleSet& rules);
void from_json(const Json& in, ExcludeRuleSet& rules);

} // namespace stowlark
