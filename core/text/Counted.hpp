#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stowlark {

/// counted is a count in decimal digits and its noun, singular for exactly one ("1 file",
/// "0 files", "2 files"): `many` is the plural, by default the noun with an "s".
std::string counted(std::int64_t count, std::string_view one, std::string_view many = {});

/// countedPart is a part of a counted whole as a sentence's subject, its verb agreeing with
/// the part: "the test file" when the whole is that one file, else "2 of 3 test files" or
/// "1 of 3 test files"; `many` is the plural, as for counted.
std::string countedPart(std::int64_t part, std::int64_t whole, std::string_view one,
                        std::string_view many = {});

/// capitalized is the text with its first letter in upper case, to begin a sentence; a text
/// that begins otherwise (a digit, a quote) is left as it is.
std::string capitalized(std::string text);

/// isOrAre and wasOrWere are the verb that agrees with a count as its subject.
const char* isOrAre(std::int64_t count);
const char* wasOrWere(std::int64_t count);

} // namespace stowlark
