#pragma once

#include "proof/browsing/BrowsedItem.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// BrowsingOrder is how the restore screen orders and matches names: folders first, then
/// names as people read them (case ignored, runs of digits by their value, in the process's
/// locale).
namespace BrowsingOrder {

/// Entry is what one entry is ordered by, and where it came from.
struct Entry {
    bool isDirectory = false;
    std::string_view name;
    std::uint64_t position = 0;
};

/// Sorter holds the process's collation, so that many folders are ordered with one.
class Sorter {
public:
    Sorter();
    ~Sorter();
    Sorter(const Sorter&) = delete;
    Sorter& operator=(const Sorter&) = delete;

    /// orderName names this order: the collation's locale and version. An order kept from
    /// another process holds here only where the names are equal.
    const std::string& orderName() const { return orderName_; }
    /// sort orders the entries in place; entries that compare equal keep their order.
    void sort(std::vector<Entry>& entries) const;

private:
    class Collation;

    std::unique_ptr<Collation> collation_;
    std::string orderName_;
};

/// sort orders the items in place; items that compare equal keep their order.
void sort(std::vector<BrowsedItem>& items);

/// orderName is Sorter's orderName in this process.
std::string orderName();

/// lowercased is the text in lower case; bytes that are not UTF-8 stay as they are.
std::string lowercased(std::string_view text);

} // namespace BrowsingOrder

} // namespace stowlark
