#pragma once

#include "orchestration/snapshots/SnapshotBackend.hpp"
#include "orchestration/snapshots/SnapshotService.hpp"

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

/// SnapshotBackendChoices is how the backups of each folder set read their folders: the backend
/// the snapshot service uses, and the folder sets that read the live disk whatever it is, each
/// with its own reason.
struct SnapshotBackendChoices {
    std::shared_ptr<SnapshotBackend> backend;
    SnapshotService::RefusedSources refused;
};

/// chooseSnapshotBackends chooses for each folder set on its own, as chooseSnapshotBackend
/// does, so that one set's folders across file systems, or on one without snapshots, keep no
/// other set from its snapshot, and each refusal tells its own set's reason. Snapshots are
/// taken of one subvolume: the first set that may be snapshotted decides which, and a later
/// set on another one reads the live disk. A set without folders is left out; with no set
/// that may be snapshotted, the backend is the first set's refusal, or with no set at all
/// the snapshot folder's own place decides. Reads the file system; never fails.
SnapshotBackendChoices
chooseSnapshotBackends(const std::vector<std::vector<std::string>>& sourceSets,
                       const std::filesystem::path& snapshotFolder,
                       std::uint32_t user = ::geteuid());

/// userMaySnapshot is whether the user may take a snapshot of the place's subvolume and
/// remove it again: only on a writable mount; there root may, and another user who owns
/// the subvolume where the mount lets users remove subvolumes (user_subvol_rm_allowed).
bool userMaySnapshot(const FileSystemPlace& place, std::uint32_t user);

} // namespace stowlark
