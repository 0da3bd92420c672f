#include "engine/command/ResticExclusionFlags.hpp"

namespace stowlark {

std::vector<std::string> resticArguments(const ExcludeRuleSet& rules) {
    std::vector<std::string> args;
    for (const auto& pattern : rules.patterns) {
        args.insert(args.end(), {"--exclude", pattern});
    }
    for (const auto& pattern : rules.caseInsensitivePatterns) {
        args.insert(args.end(), {"--iexclude", pattern});
    }
    if (rules.excludeTaggedCaches) {
        args.emplace_back("--exclude-caches");
    }
    // excludeCloudPlaceholders gives no flag on Linux: restic knows "--exclude-cloud-files"
    // only on Windows and macOS (0.14 nowhere), and an unknown flag ends the whole backup.
    for (const auto& name : rules.excludeIfPresent) {
        args.insert(args.end(), {"--exclude-if-present", name});
    }
    if (rules.excludeLargerThan) {
        args.insert(args.end(), {"--exclude-larger-than", *rules.excludeLargerThan});
    }
    return args;
}

} // namespace stowlark
