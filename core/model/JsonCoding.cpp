/*
 * Strict readers and writers between nlohmann JSON values and the system's records. Every typed
 * reader checks the JSON type first and throws DecodingError with a kind saying what failed; it
 * never falls back to a default. The readers that take a key go through member, which checks for
 * an object and then tells a missing key (keyNotFound) from a null one (valueNotFound). The
 * optional readers turn both of those into nothing but still fail on a wrong type. Enumerations
 * with payloads are single-key objects: caseName picks the case, casePayload then fetches its
 * object, and encodeCase writes one.
 */
#include "core/model/JsonCoding.hpp"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace stowlark {

// Bases are initialised before members, so runtime_error copies description before description_
// takes it by move.
DecodingError::DecodingError(Kind kind, std::string description)
    : std::runtime_error(description), kind_(kind), description_(std::move(description)) {}

namespace json {

namespace {

// Being noreturn lets readers such as integer end on this call without a return; the message
// reads, for example, "Expected to decode a string but found number instead."
[[noreturn]] void typeMismatch(std::string_view expected, const Json& value) {
    throw DecodingError(
        DecodingError::Kind::typeMismatch,
        fmt::format("Expected to decode {} but found {} instead.", expected, value.type_name()));
}

// The member lookup runs before read, so a missing or null key is reported before any type
// mismatch.
template <typename Read> auto memberValue(const Json& obj, std::string_view key, Read read) {
    return read(member(obj, key));
}

} // namespace

const Json& object(const Json& value) {
    if (!value.is_object()) {
        typeMismatch("an object", value);
    }
    return value;
}

// A non-object parent fails in object with typeMismatch before any lookup happens.
const Json& member(const Json& obj, std::string_view key) {
    const auto& o = object(obj);
    const auto found = o.find(key);
    if (found == o.end()) {
        throw DecodingError(DecodingError::Kind::keyNotFound,
                            fmt::format("No value associated with key \"{}\".", key));
    }
    if (found->is_null()) {
        throw DecodingError(
            DecodingError::Kind::valueNotFound,
            fmt::format("Expected a value for key \"{}\" but found null instead.", key));
    }
    return *found;
}

const Json* optionalMember(const Json& obj, std::string_view key) {
    const auto& o = object(obj);
    const auto found = o.find(key);
    if (found == o.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

std::string string(const Json& value) {
    if (!value.is_string()) {
        typeMismatch("a string", value);
    }
    return value.get<std::string>();
}

bool boolean(const Json& value) {
    if (!value.is_boolean()) {
        typeMismatch("a boolean", value);
    }
    return value.get<bool>();
}

std::int64_t integer(const Json& value) {
    if (value.is_number_integer()) {
        // Unsigned integers above the int64 maximum, such as 18446744073709551615, fail as
        // dataCorrupted rather than wrap.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw DecodingError(DecodingError::Kind::dataCorrupted,
                                fmt::format("Number {} does not fit.", value.dump()));
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // A float is accepted only when it is a whole number that fits.
        const double d = value.get<double>();
        // 3.0 gives 3, while 3.5, NaN and infinities fail; the upper bound is exclusive, so a
        // double equal to it is rejected and the cast below stays in range.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 &&
            d < 9.2233720368547758e18) {
            return static_cast<std::int64_t>(d);
        }
        throw DecodingError(DecodingError::Kind::dataCorrupted,
                            fmt::format("Parsed JSON number <{}> does not fit.", value.dump()));
    }
    typeMismatch("an integer", value);
}

double number(const Json& value) {
    if (!value.is_number()) {
        typeMismatch("a number", value);
    }
    return value.get<double>();
}

// An empty array gives an empty vector; the first non-string element throws, so nothing partial is
// returned.
std::vector<std::string> strings(const Json& value) {
    if (!value.is_array()) {
        typeMismatch("an array", value);
    }
    std::vector<std::string> result;
    result.reserve(value.size());
    for (const auto& element : value) {
        result.push_back(string(element));
    }
    return result;
}

std::string string(const Json& obj, std::string_view key) {
    return memberValue(obj, key, [](const Json& v) { return string(v); });
}
bool boolean(const Json& obj, std::string_view key) {
    return memberValue(obj, key, [](const Json& v) { return boolean(v); });
}
std::int64_t integer(const Json& obj, std::string_view key) {
    return memberValue(obj, key, [](const Json& v) { return integer(v); });
}
double number(const Json& obj, std::string_view key) {
    return memberValue(obj, key, [](const Json& v) { return number(v); });
}
std::vector<std::string> strings(const Json& obj, std::string_view key) {
    return memberValue(obj, key, [](const Json& v) { return strings(v); });
}

// A missing or null key gives nullopt, but a present value of another type still throws
// typeMismatch.
std::optional<std::string> optionalString(const Json& obj, std::string_view key) {
    const Json* value = optionalMember(obj, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return string(*value);
}

std::optional<std::int64_t> optionalInteger(const Json& obj, std::string_view key) {
    const Json* value = optionalMember(obj, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return integer(*value);
}

// Only the listed names are counted, so {"sftp": {}, "note": 1} gives "sftp", while {} or two case
// keys fail; contains also matches a null value, which casePayload then rejects.
std::string caseName(const Json& obj, std::initializer_list<std::string_view> cases) {
    const auto& o = object(obj);
    std::string found;
    int count = 0;
    for (const auto& name : cases) {
        if (o.contains(name)) {
            found = name;
            ++count;
        }
    }
    if (count != 1) {
        throw DecodingError(DecodingError::Kind::typeMismatch, std::string(invalidCaseCount));
    }
    return found;
}

// Unlike member, a null payload is not valueNotFound: it fails in object as typeMismatch.
const Json& casePayload(const Json& obj, std::string_view name) {
    const auto& o = object(obj);
    const auto found = o.find(name);
    if (found == o.end()) {
        throw DecodingError(DecodingError::Kind::keyNotFound,
                            fmt::format("No value associated with key \"{}\".", name));
    }
    return object(*found);
}

Json encodeCase(std::string_view name, Json payload) {
    Json result = Json::object();
    result[std::string(name)] = std::move(payload);
    return result;
}

} // namespace json

} // namespace stowlark
