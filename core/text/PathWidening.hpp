#pragma once

// Internal to the redactor: where a path that a pattern stopped at a space really ends.

#include <unicode/unistr.h>

namespace stowlark::redaction {

/// widenedPathEnd is the end of the path matched at [start, end), moved over the words that
/// really continue it: in Go's "open <path>: <reason>" everything up to the colon; elsewhere
/// words up to one that holds a later folder separator ("My Documents/tax") when the path then
/// ends in a file name, and a word with the extension that a last name without one lacked
/// ("tax return.pdf"). Every other word stays ("I/O" in "due to I/O error"), and a colon that
/// ends the match is left to the text.
int32_t widenedPathEnd(const icu::UnicodeString& text, int32_t start, int32_t end);

} // namespace stowlark::redaction
