/*
 * Builds the warning a live-disk backup carries from the LiveFilesystem case's reason; a
 * snapshot-based backup carries none.
 */
#include "orchestration/snapshots/ConsistencyMode.hpp"

namespace stowlark {

std::optional<std::string> ConsistencyMode::warning() const {
    const auto* live = get_if<LiveFilesystem>();
    if (live == nullptr) {
        return std::nullopt;
    }
    return "Backed up from the live disk rather than a snapshot (" + live->reason + "). " +
           "Files being written during the backup may be captured mid-change.";
}

} // namespace stowlark
