#pragma once

#include "proof/browsing/BrowsedItem.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// BrowsingOrder is how the restore screen orders and matches names: folders first, then
/// names as people read them (case ignored, runs of digits by their value, in the process's
/// locale).
namespace BrowsingOrder {

/// sort orders the items in place; items that compare equal keep their order.
void sort(std::vector<BrowsedItem>& items);

/// lowercased is the text in lower case; bytes that are not UTF-8 stay as they are.
std::string lowercased(std::string_view text);

} // namespace BrowsingOrder

} // namespace stowlark
