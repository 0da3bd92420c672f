/*
 * Gives each health state its display name and symbol names from a table indexed by raw value. It
 * also converts states to and from integers, and codes them in JSON as a bare integer. Decoding
 * rejects any integer outside 0 to 3.
 */
#include "proof/health/HealthState.hpp"

#include <array>
#include <fmt/format.h>

namespace stowlark {

namespace {

struct StateTexts {
    std::string_view displayName;
    std::string_view symbolName;
    std::string_view menuBarSymbolName;
};

// The rows must follow the raw values 0 to 3, because texts indexes this table by rawValue.
constexpr std::array<StateTexts, 4> stateTexts{{
    {"Healthy", "checkmark.circle.fill", "checkmark.shield"},
    {"Attention", "exclamationmark.circle.fill", "exclamationmark.shield"},
    {"At risk", "exclamationmark.triangle.fill", "exclamationmark.triangle"},
    {"Failed", "xmark.octagon.fill", "xmark.shield"},
}};

// Indexing relies on the state's raw value lying within 0 to 3. States made by
// healthStateFromRawValue always do.
const StateTexts& texts(HealthState state) {
    return stateTexts[static_cast<std::size_t>(rawValue(state))];
}

} // namespace

int rawValue(HealthState state) {
    return static_cast<int>(state);
}

std::optional<HealthState> healthStateFromRawValue(std::int64_t rawValue) {
    // Only the four defined raw values are accepted. For example, -1 or 4 gives nothing.
    if (rawValue < 0 || rawValue > 3) {
        return std::nullopt;
    }
    return static_cast<HealthState>(rawValue);
}

template <> std::span<const HealthState> allCases<HealthState>() {
    static constexpr std::array cases{HealthState::healthy, HealthState::attention,
                                      HealthState::atRisk, HealthState::failed};
    return cases;
}

std::string_view displayName(HealthState state) {
    return texts(state).displayName;
}

std::string_view symbolName(HealthState state) {
    return texts(state).symbolName;
}

std::string_view menuBarSymbolName(HealthState state) {
    return texts(state).menuBarSymbolName;
}

void to_json(Json& out, HealthState state) {
    out = rawValue(state);
}

void from_json(const Json& in, HealthState& state) {
    const auto value = json::integer(in);
    const auto read = healthStateFromRawValue(value);
    // An out-of-range stored integer, such as 7, throws a dataCorrupted DecodingError whose
    // message names the value. The state is left unchanged.
    if (!read) {
        throw DecodingError(
            DecodingError::Kind::dataCorrupted,
            fmt::format("Cannot initialize HealthState from invalid Int value {}", value));
    }
    state = *read;
}

} // namespace stowlark
