#pragma once

#include <string>
#include <string_view>

namespace stowlark {

/// decodeOutputText reads a program's output bytes as UTF-8 when they are valid UTF-8 and
/// otherwise as ISO Latin-1, one character per byte; the answer is UTF-8 text.
std::string decodeOutputText(std::string_view bytes);

/// latin1Text reads the bytes as ISO Latin-1, one character per byte, whatever they are; the
/// answer is UTF-8 text.
std::string latin1Text(std::string_view bytes);

/// decodeOutputText writes the text of the bytes into `text`, reusing its storage.
void decodeOutputText(std::string_view bytes, std::string& text);

} // namespace stowlark
