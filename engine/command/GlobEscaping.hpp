#pragma once

#include <string>
#include <string_view>

namespace stowlark {

/// escapeGlob puts a backslash before each `*`, `?`, `[`, `]` and `\` of a path, so that
/// restic's include patterns match the path literally; nothing else changes.
std::string escapeGlob(std::string_view path);

} // namespace stowlark
