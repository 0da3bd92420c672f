#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stowlark {

/// counted is a count in decimal digits and its noun, singular for exactly one ("1 file",
/// "0 files", "2 files"): `many` is the plural, by default the noun with an "s".
std::string counted(std::int64_t count, std::string_view one, std::string_view many = {});

/// isOrAre and wasOrWere are the verb that agrees with a count as its subject.
const char* isOrAre(std::int64_t count);
const char* wasOrWere(std::int64_t count);

} // namespace stowlark
