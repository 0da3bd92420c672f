#include "orchestration/snapshots/SnapshotError.hpp"

namespace stowlark {

SnapshotError::SnapshotError(Case which, std::string detail)
    : case_(which), detail_(std::move(detail)) {
    description_ = (case_ == Case::creationFailed ? "could not create a local snapshot: "
                                                  : "could not mount the snapshot: ") +
                   detail_;
}

} // namespace stowlark
