#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/system/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The readers of restic's JSON records, beside the strict readers of core: a key that is
/// missing or null leaves an optional field absent, and dates follow restic's RFC 3339 rule.
namespace stowlark::resticjson {

/// date reads an RFC 3339 date-time, with or without a fraction of up to nine digits, "Z"
/// or an offset; anything else fails with dataCorrupted "not an RFC 3339 timestamp: …".
Date date(const Json& value);
Date date(const Json& object, std::string_view key);

std::optional<Date> optionalDate(const Json& object, std::string_view key);
std::optional<double> optionalNumber(const Json& object, std::string_view key);
std::optional<bool> optionalBoolean(const Json& object, std::string_view key);
std::optional<std::vector<std::string>> optionalStrings(const Json& object, std::string_view key);
/// optionalUnsigned32 refuses a negative number, a fraction and anything above 4294967295.
std::optional<std::uint32_t> optionalUnsigned32(const Json& object, std::string_view key);
/// optionalUnsigned64 refuses a negative number and a fraction.
std::optional<std::uint64_t> optionalUnsigned64(const Json& object, std::string_view key);

} // namespace stowlark::resticjson
