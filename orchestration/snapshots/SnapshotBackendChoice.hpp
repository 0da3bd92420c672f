#pragma once

#include "orchestration/snapshots/SnapshotBackend.hpp"

#include <memory>

namespace stowlark {

/// chooseSnapshotBackend picks, once at start-up, how local snapshots are made for the
/// given source folders with snapshots kept in snapshotFolder: btrfs when every source
/// lies on one btrfs subvolume and the snapshot folder on the same btrfs file system,
/// otherwise no snapshots with the reason why. With no sources the snapshot folder's own
/// place decides. Reads the file system; never fails.
std::shared_ptr<SnapshotBackend> chooseSnapshotBackend(const std::vector<std::string>& sources,
                                                       const std::filesystem::path& snapshotFolder);

} // namespace stowlark
