#pragma once

#include <string>
#include <string_view>

namespace stowlark {

/// shellSingleQuoted puts text between single quotes for a POSIX shell, writing each single
/// quote inside it as '\'' so that a pasted command means exactly the text.
std::string shellSingleQuoted(std::string_view text);

} // namespace stowlark
