#pragma once

#include "core/exclusions/ExcludeRuleSet.hpp"

#include <string>
#include <vector>

namespace stowlark {

/// resticArguments lists restic's exclusion flags for a rule set, each flag and its value as
/// separate arguments. Patterns and names are passed as they stand.
std::vector<std::string> resticArguments(const ExcludeRuleSet& rules);

} // namespace stowlark
