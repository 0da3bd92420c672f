/*
 * Extends a rule set's case-insensitive patterns without adding duplicates, and converts a rule
 * set to and from JSON.
 */
#include "core/exclusions/ExcludeRuleSet.hpp"

#include <algorithm>

namespace stowlark {

ExcludeRuleSet ExcludeRuleSet::merging(const std::vector<std::string>& additionalPatterns) const {
    ExcludeRuleSet merged = *this;
    auto& list = merged.caseInsensitivePatterns;
    for (const auto& pattern : additionalPatterns) {
        if (std::find(list.begin(), list.end(), pattern) == list.end()) {
            list.push_back(pattern);
        }
    }
    return merged;
}

void to_json(Json& out, const ExcludeRuleSet& rules) {
    out = Json{
        {"patterns", rules.patterns},
        {"caseInsensitivePatterns", rules.caseInsensitivePatterns},
        {"excludeTaggedCaches", rules.excludeTaggedCaches},
        {"excludeCloudPlaceholders", rules.excludeCloudPlaceholders},
        {"excludeIfPresent", rules.excludeIfPresent},
    };
    // excludeLargerThan is written only when it is set, so an unset limit leaves the key out.
    if (rules.excludeLargerThan) {
        out["excludeLargerThan"] = *rules.excludeLargerThan;
    }
}

void from_json(const Json& in, ExcludeRuleSet& rules) {
    rules.patterns = json::strings(in, "patterns");
    rules.caseInsensitivePatterns = json::strings(in, "caseInsensitivePatterns");
    rules.excludeTaggedCaches = json::boolean(in, "excludeTaggedCaches");
    rules.excludeCloudPlaceholders = json::boolean(in, "excludeCloudPlaceholders");
    rules.excludeIfPresent = json::strings(in, "excludeIfPresent");
    rules.excludeLargerThan = json::optionalString(in, "excludeLargerThan");
}

} // namespace stowlark
