/*
 * Makes both throwing steps of the no-snapshot backend fail at once with the stored reason, one as
 * a creation error and one as a mount error.
 */
#include "orchestration/snapshots/NoSnapshotBackend.hpp"

#include "orchestration/snapshots/SnapshotError.hpp"

namespace stowlark {

std::string NoSnapshotBackend::create() {
    throw SnapshotError::creationFailed(reason_);
}

std::filesystem::path NoSnapshotBackend::makeVisible(const std::string&) {
    throw SnapshotError::mountFailed(reason_);
}

} // namespace stowlark
