#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stowlark {

/// listedNames names up to the first three of the names in curly quotes, "“a”, “b” and “c”",
/// then how many more there are: those beyond the three and the unlisted more.
std::string listedNames(const std::vector<std::string>& names, std::int64_t more = 0);

} // namespace stowlark
