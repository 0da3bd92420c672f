/*
 * Reads typed values out of restic's parsed JSON and throws every failure as a DecodingError. The
 * optional readers share optionalValue: an absent key gives nothing, while a present key must hold
 * the right type, or the reader throws. The unsigned readers accept a whole number stored as a
 * double as well as an integer, but only when it fits the target type.
 */
#include "engine/output/ResticJSONDecoding.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace stowlark::resticjson {

namespace {

// Shared failure for a number out of range, which quotes the number as the JSON holds it.
[[noreturn]] void doesNotFit(const Json& value) {
    throw DecodingError(DecodingError::Kind::dataCorrupted,
                        fmt::format("Parsed JSON number <{}> does not fit.", value.dump()));
}

std::uint64_t unsignedInteger(const Json& value, std::uint64_t maximum) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > maximum) {
            doesNotFit(value);
        }
        return number;
    }
    // This test comes after the unsigned case, so an integer that reaches it is negative.
    if (value.is_number_integer()) {
        doesNotFit(value); // a negative number
    }
    // A double is accepted only when it is whole, non-negative and in range: 3.0 gives 3, 3.5
    // fails, and 4294967296.0 fails for a 32-bit target.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^64 is exactly representable; every whole double below it fits.
        if (std::isfinite(number) && std::trunc(number) == number && number >= 0 &&
            number < 18446744073709551616.0 && static_cast<std::uint64_t>(number) <= maximum) {
            return static_cast<std::uint64_t>(number);
        }
        doesNotFit(value);
    }
    // If json::integer does return, doesNotFit still throws, so the function never ends without a
    // value.
    json::integer(value); // fails with the type mismatch
    doesNotFit(value);
}

template <typename Read>
auto optionalValue(const Json& object, std::string_view key, Read read)
    -> std::optional<decltype(read(object))> {
    // Only a missing member gives nothing; a present one goes to read, whose exceptions propagate
    // to the caller.
    const Json* value = json::optionalMember(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return read(*value);
}

} // namespace

Date date(const Json& value) {
    const std::string text = json::string(value);
    if (auto parsed = parseInternetDateTime(text, true)) {
        return *parsed;
    }
    // Text that is not such a timestamp is treated as corrupted data, and the text is quoted in
    // the message.
    throw DecodingError(DecodingError::Kind::dataCorrupted, "not an RFC 3339 timestamp: " + text);
}

Date date(const Json& object, std::string_view key) {
    return date(json::member(object, key));
}

std::optional<Date> optionalDate(const Json& object, std::string_view key) {
    return optionalValue(object, key, [](const Json& v) { return date(v); });
}

std::optional<double> optionalNumber(const Json& object, std::string_view key) {
    return optionalValue(object, key, [](const Json& v) { return json::number(v); });
}

std::optional<bool> optionalBoolean(const Json& object, std::string_view key) {
    return optionalValue(object, key, [](const Json& v) { return json::boolean(v); });
}

std::optional<std::vector<std::string>> optionalStrings(const Json& object, std::string_view key) {
    return optionalValue(object, key, [](const Json& v) { return json::strings(v); });
}

std::optional<std::uint32_t> optionalUnsigned32(const Json& object, std::string_view key) {
    return optionalValue(object, key, [](const Json& v) {
        // The cast cannot truncate, because unsignedInteger has already refused anything above the
        // 32-bit maximum.
        return static_cast<std::uint32_t>(
            unsignedInteger(v, std::numeric_limits<std::uint32_t>::max()));
    });
}

std::optional<std::uint64_t> optionalUnsigned64(const Json& object, std::string_view key) {
    return optionalValue(object, key, [](const Json& v) {
        return unsignedInteger(v, std::numeric_limits<std::uint64_t>::max());
    });
}

} // namespace stowlark::resticjson
