#pragma once

#include "orchestration/snapshots/SnapshotBackend.hpp"

#include "platform/snapshots/FileSystemPlace.hpp"

#include <cstdint>
#include <memory>
#include <unistd.h>

namespace stowlark {

/// chooseSnapshotBackend picks how local snapshots are made for the given source folders
/// with snapshots kept in snapshotFolder: btrfs when every source lies on one btrfs
/// subvolume, the snapshot folder on the same btrfs file system and the user may both take
/// and remove snapshots there; otherwise no snapshots with the reason why. With no sources
/// the snapshot folder's own place decides. Reads the file system; never fails.
std::shared_ptr<SnapshotBackend> chooseSnapshotBackend(const std::vector<std::string>& sources,
                                                       const std::filesystem::path& snapshotFolder,
                                                       std::uint32_t user = ::geteuid());

/// userMaySnapshot is whether the user may take a snapshot of the place's subvolume and
/// remove it again: only on a writable mount; there root may, and another user who owns
/// the subvolume where the mount lets users remove subvolumes (user_subvol_rm_allowed).
bool userMaySnapshot(const FileSystemPlace& place, std::uint32_t user);

} // namespace stowlark
