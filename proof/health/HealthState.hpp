#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/model/RawValue.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace stowlark {

/// HealthState is how well one destination is protected, in increasing order of severity;
/// states compare by their integer raw values.
enum class HealthState : int {
    healthy = 0,
    attention = 1,
    atRisk = 2,
    failed = 3,
};

/// rawValue is the state's integer, 0 for healthy to 3 for failed.
int rawValue(HealthState state);

/// healthStateFromRawValue is the state of an integer from 0 to 3; any other gives nothing.
std::optional<HealthState> healthStateFromRawValue(std::int64_t rawValue);

/// allCases<HealthState> lists the states from healthy to failed.
template <> std::span<const HealthState> allCases<HealthState>();

/// displayName is the state's name for people, such as "At risk".
std::string_view displayName(HealthState state);

/// symbolName names the state's symbol in windows; menuBarSymbolName in the tray.
std::string_view symbolName(HealthState state);
std::string_view menuBarSymbolName(HealthState state);

/// A state is coded as its bare integer raw value.
void to_json(Json& out, HealthState state);
void from_json(const Json& in, HealthState& state);

} // namespace stowlark
