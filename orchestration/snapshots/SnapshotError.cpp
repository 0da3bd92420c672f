/*
 * Builds each error's description once, at construction, from a fixed prefix for its case followed
 * by the detail, so what() returns text that lives as long as the error.
 */
#include "orchestration/snapshots/SnapshotError.hpp"

namespace stowlark {

namespace {

const char* prefix(SnapshotError::Case which) {
    switch (which) {
    case SnapshotError::Case::creationFailed:
        return "could not create a local snapshot: ";
    case SnapshotError::Case::couldNotParseDate:
        return "could not read the snapshot date from: ";
    case SnapshotError::Case::mountFailed:
        return "could not mount the snapshot: ";
    }
    // Reached only by a value outside the enum, which gets no prefix.
    return "";
}

} // namespace

SnapshotError::SnapshotError(Case which, std::string detail)
    : case_(which), detail_(std::move(detail)), description_(prefix(which) + detail_) {}

} // namespace stowlark
