#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// desktopExecValue is the Exec key's value, as written in a desktop entry, that runs these
/// arguments: each is quoted, and the value is escaped as every string key is.
std::string desktopExecValue(const std::vector<std::string>& arguments);

/// desktopExecArguments reads an Exec key's value, as found in a desktop entry, back into its
/// arguments. None for a value this program would not have written: a bad escape, an open
/// quote, a character the quoting rules reserve left bare, or a field code (%f, %u, …).
std::optional<std::vector<std::string>> desktopExecArguments(std::string_view value);

} // namespace stowlark
