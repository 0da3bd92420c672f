#pragma once

#include <string>

namespace stowlark {

/// SnapshotListingOwner is whose listing a kept entry is: the destination's identifier and the
/// snapshot's full identifier. The entry's manifest names both under its checksum, so that an
/// entry moved, copied or linked into another's folder is found out rather than shown.
struct SnapshotListingOwner {
    std::string destination;
    std::string snapshot;
};

} // namespace stowlark
