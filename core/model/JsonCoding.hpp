#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

using Json = nlohmann::json;

/// DecodingError is the failure to read one of the system's records from JSON; its
/// description says what was wrong, in the words the records' readers promise.
class DecodingError : public std::runtime_error {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    DecodingError(Kind kind, std::string description);

    Kind kind() const { return kind_; }
    const std::string& description() const { return description_; }

private:
    Kind kind_;
    std::string description_;
};

/// The strict readers behind every from_json of the system's own records: no defaults,
/// no conversions between JSON types, and an integer field accepts no fraction.
namespace json {

inline constexpr std::string_view invalidCaseCount = "Invalid number of keys found, expected one.";

const Json& object(const Json& value);
/// member is a required member: missing fails with keyNotFound, null with valueNotFound.
const Json& member(const Json& object, std::string_view key);
/// optionalMember is null when the member is missing or null.
const Json* optionalMember(const Json& object, std::string_view key);

std::string string(const Json& value);
bool boolean(const Json& value);
std::int64_t integer(const Json& value);
double number(const Json& value);
std::vector<std::string> strings(const Json& value);

std::string string(const Json& object, std::string_view key);
bool boolean(const Json& object, std::string_view key);
std::int64_t integer(const Json& object, std::string_view key);
double number(const Json& object, std::string_view key);
std::vector<std::string> strings(const Json& object, std::string_view key);
std::optional<std::string> optionalString(const Json& object, std::string_view key);
std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key);

/// caseName reads an enumeration with payloads: the one member of object named after a
/// case. Members with other names are ignored; any other count of case members fails
/// with typeMismatch and invalidCaseCount.
std::string caseName(const Json& object, std::initializer_list<std::string_view> cases);

/// casePayload is the object under the case member; a non-object fails.
const Json& casePayload(const Json& object, std::string_view caseName);

/// encodeCase writes one case: {"name": payload}; an empty payload is written as {}.
Json encodeCase(std::string_view caseName, Json payload = Json::object());

} // namespace json

} // namespace stowlark
