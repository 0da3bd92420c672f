#include "orchestration/snapshots/SnapshotBackendChoice.hpp"

#include "orchestration/snapshots/BtrfsSnapshotBackend.hpp"
#include "orchestration/snapshots/NoSnapshotBackend.hpp"
#include "platform/snapshots/FileSystemPlace.hpp"

#include <algorithm>

namespace stowlark {

std::shared_ptr<SnapshotBackend>
chooseSnapshotBackend(const std::vector<std::string>& sources,
                      const std::filesystem::path& snapshotFolder) {
    const auto none = [](const char* reason) {
        return std::make_shared<NoSnapshotBackend>(reason);
    };
    std::vector<std::optional<FileSystemPlace>> places;
    for (const auto& source : sources) {
        places.push_back(FileSystemPlace::of(source));
    }
    const auto folderPlace = FileSystemPlace::of(snapshotFolder);
    if (places.empty()) {
        places.push_back(folderPlace);
    }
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
    if (!folderPlace || !folderPlace->isBtrfs || first.fileSystemID.empty() ||
        folderPlace->fileSystemID != first.fileSystemID) {
        return none(NoSnapshotBackend::dataFolderElsewhere);
    }
    return std::make_shared<BtrfsSnapshotBackend>(first.subvolumeRoot, snapshotFolder);
}

} // namespace stowlark
