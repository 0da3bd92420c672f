/*
 * Decides from where the sources and the snapshot folder lie on disk whether local snapshots can
 * be made, and by which backend. The checks run in a fixed order: every place readable, one
 * device, btrfs with a subvolume root, the snapshot folder on the same file system, then the
 * user's rights. The first failed check names the refusal. The multi-set chooser runs this for
 * each folder set, keeps one backend and records a reason for each refused set.
 */
#include "orchestration/snapshots/SnapshotBackendChoice.hpp"

#include "orchestration/snapshots/BtrfsSnapshotBackend.hpp"
#include "orchestration/snapshots/NoSnapshotBackend.hpp"
#include "platform/snapshots/FileSystemPlace.hpp"

#include <algorithm>

namespace stowlark {

std::shared_ptr<SnapshotBackend> chooseSnapshotBackend(const std::vector<std::string>& sources,
                                                       const std::filesystem::path& snapshotFolder,
                                                       std::uint32_t user) {
    const auto none = [](const char* reason) {
        return std::make_shared<NoSnapshotBackend>(reason);
    };
    std::vector<std::optional<FileSystemPlace>> places;
    for (const auto& source : sources) {
        places.push_back(FileSystemPlace::of(source));
    }
    const auto folderPlace = FileSystemPlace::of(snapshotFolder);
    // With no sources, the snapshot folder's own place stands in, so every check below still runs.
    if (places.empty()) {
        places.push_back(folderPlace);
    }
    // A place that could not be read counts as a file system without snapshots.
    if (std::any_of(places.begin(), places.end(), [](const auto& place) { return !place; })) {
        return none(NoSnapshotBackend::noLocalSnapshots);
    }
    const auto& first = *places.front();
    if (std::any_of(places.begin(), places.end(),
                    [&](const auto& place) { return place->device != first.device; })) {
        return none(NoSnapshotBackend::severalFileSystems);
    }
    if (!first.isBtrfs || first.subvolumeRoot.empty()) {
        return none(NoSnapshotBackend::noLocalSnapshots);
    }
    // The folder is compared by file system ID, not by device, so it needs to share the btrfs file
    // system but not the subvolume. An empty ID refuses.
    if (!folderPlace || !folderPlace->isBtrfs || first.fileSystemID.empty() ||
        folderPlace->fileSystemID != first.fileSystemID) {
        return none(NoSnapshotBackend::dataFolderElsewhere);
    }
    // Decided now, so that a backup never spends its attempts on a refusal that was
    // certain: without the rights the tool would fail, or leave snapshots it cannot remove.
    if (!userMaySnapshot(first, user)) {
        return none(NoSnapshotBackend::notPermitted);
    }
    return std::make_shared<BtrfsSnapshotBackend>(first.subvolumeRoot, snapshotFolder);
}

SnapshotBackendChoices
chooseSnapshotBackends(const std::vector<std::vector<std::string>>& sourceSets,
                       const std::filesystem::path& snapshotFolder, std::uint32_t user) {
    SnapshotBackendChoices choices;
    std::shared_ptr<SnapshotBackend> firstRefusal;
    for (const auto& sources : sourceSets) {
        // Skipped so that an empty set is not judged by the snapshot folder's place.
        if (sources.empty()) {
            continue;
        }
        auto backend = chooseSnapshotBackend(sources, snapshotFolder, user);
        if (const auto reason = backend->unavailableReason()) {
            // The first refusing backend is kept, so that with no usable set begin still reports a
            // real set's reason.
            choices.refused.insert_or_assign(sources, *reason);
            if (!firstRefusal) {
                firstRefusal = std::move(backend);
            }
        } else if (!choices.backend) {
            choices.backend = std::move(backend);
        } else if (backend->volume() != choices.backend->volume()) {
            choices.refused.insert_or_assign(sources, NoSnapshotBackend::otherSubvolume);
        }
    }
    if (!choices.backend) {
        choices.backend =
            firstRefusal ? firstRefusal : chooseSnapshotBackend({}, snapshotFolder, user);
    }
    return choices;
}

bool userMaySnapshot(const FileSystemPlace& place, std::uint32_t user) {
    const auto has = [&](std::string_view option) {
        return std::find(place.mountOptions.begin(), place.mountOptions.end(), option) !=
               place.mountOptions.end();
    };
    // A read-only mount refuses even root.
    if (has("ro")) {
        return false;
    }
    return user == 0 || (place.subvolumeOwner == user && has("user_subvol_rm_allowed"));
}

} // namespace stowlark
