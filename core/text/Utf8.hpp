#pragma once

#include <string>
#include <string_view>

namespace stowlark {

/// isValidUtf8 tells whether the bytes are well-formed UTF-8 (no overlong forms, surrogates
/// or code points above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

/// repairedUtf8 decodes the bytes as UTF-8, putting U+FFFD in place of each maximal invalid
/// sequence, or of each byte of one when eachByte is set (as Go's JSON encoder does), and
/// returns the result as UTF-8.
std::string repairedUtf8(std::string_view bytes, bool eachByte = false);

} // namespace stowlark
