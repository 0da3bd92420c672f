/*
 * Checks that resticArguments writes an ExcludeRuleSet's flags in a fixed order: each --exclude,
 * each --iexclude, --exclude-caches, each --exclude-if-present, then --exclude-larger-than.
 * Patterns pass without escaping. An empty text still produces its flag, whereas an absent size
 * limit produces none.
 */
#include "engine/command/ResticExclusionFlags.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using Arguments = std::vector<std::string>;

TEST(ResticExclusionFlagsTest, RulesGiveTheirFlagsInOrder) {
    struct Case {
        const char* label;
        ExcludeRuleSet rules;
        Arguments arguments;
    } cases[] = {
        {"empty rule set", {}, {}},
        {"every rule",
         {{"/a", "*.o"}, {"/B"}, true, true, {".nobackup", "CACHEDIR"}, "1.5G"},
         {"--exclude", "/a", "--exclude", "*.o", "--iexclude", "/B", "--exclude-caches",
          "--exclude-if-present", ".nobackup", "--exclude-if-present", "CACHEDIR",
          "--exclude-larger-than", "1.5G"}},
        // restic on Linux has no "--exclude-cloud-files" and would refuse the backup.
        {"cloud placeholders alone give nothing on Linux",
         {{}, {}, false, true, {}, std::nullopt},
         {}},
        {"texts pass as they stand",
         {{"[x] *"}, {}, false, false, {""}, ""},
         {"--exclude", "[x] *", "--exclude-if-present", "", "--exclude-larger-than", ""}},
    };
    // An empty rule set gives an empty list with no separator.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(resticArguments(c.rules), c.arguments);
    }
}

} // namespace
} // namespace stowlark
