#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace stowlark {

/// fromRawValue reads an enumeration with text raw values from its exact raw text; each
/// such enumeration specialises it and gives nothing for any other text.
template <typename Enumeration> std::optional<Enumeration> fromRawValue(std::string_view text);

/// allCases lists an enumeration's cases in declaration order; each enumeration
/// specialises it.
template <typename Enumeration> std::span<const Enumeration> allCases();

} // namespace stowlark
