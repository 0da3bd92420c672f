/*
 * Keeps whole snapshot listings under a root folder laid out as root, then the repository's
 * description, then the snapshot identifier. It hands out SnapshotListing readers and
 * SnapshotListingWriter writers for them, and it prunes. open goes through SnapshotListing::open
 * with a verified set shared by every open of this cache. An entry found Damaged is removed and
 * logged, once per folder through damageLogged_, which beginWriting clears. keepOnly removes
 * folders by snapshot name. trimToCapacity removes them by each entry's newest file time, oldest
 * first, until the total bytes fit. File-system errors during removal and pruning are ignored.
 */
#include "proof/browsing/SnapshotListingCache.hpp"

#include "core/history/HistoryStore.hpp"
#include "proof/browsing/SnapshotListing.hpp"
#include "proof/browsing/SnapshotListingFiles.hpp"
#include "proof/browsing/SnapshotListingRecord.hpp"
#include "proof/browsing/SnapshotListingWriter.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>

namespace stowlark {

namespace {

namespace fs = std::filesystem;

// A snapshot identifier names a folder: only restic's own hexadecimal text may.
bool isSnapshotIdentifier(const std::string& text) {
    // Only 1 to 64 lowercase hexadecimal digits pass, so no separator or ".." can take the path
    // out of the repository's folder: "a1b2" passes, while "A1B2", "../x" and "" do not.
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

// lastUse is the newest modification time among the entry's regular files, and bytes is their
// total size.
struct Entry {
    fs::path folder;
    fs::file_time_type lastUse;
    std::uint64_t bytes = 0;
};

std::vector<Entry> entries(const fs::path& root) {
    std::vector<Entry> found;
    std::error_code error;
    for (const auto& repository : fs::directory_iterator(root, error)) {
        // is_directory follows symbolic links, so links are skipped separately; a link to a folder
        // outside the root is neither counted nor removed.
        if (!repository.is_directory(error) || repository.is_symlink(error)) {
            continue;
        }
        for (const auto& snapshot : fs::directory_iterator(repository.path(), error)) {
            if (!snapshot.is_directory(error) || snapshot.is_symlink(error)) {
                continue;
            }
            // lastUse starts at the earliest time, so an entry with no regular files sorts first
            // and goes first when trimming.
            Entry entry{snapshot.path(), fs::file_time_type::min(), 0};
            for (const auto& file : fs::directory_iterator(snapshot.path(), error)) {
                if (file.is_regular_file(error)) {
                    entry.bytes += file.file_size(error);
                    entry.lastUse = std::max(entry.lastUse, file.last_write_time(error));
                }
            }
            found.push_back(std::move(entry));
        }
    }
    return found;
}

} // namespace

SnapshotListingCache::SnapshotListingCache(fs::path root, std::uint64_t capacityBytes,
                                           std::shared_ptr<HistoryStore> history)
    : root_(std::move(root)), capacityBytes_(capacityBytes), history_(std::move(history)) {}

fs::path SnapshotListingCache::entryFolder(const RepositoryID& repository,
                                           const std::string& snapshot) const {
    // The empty path stands for a snapshot that is never kept, and every other function here
    // checks for it.
    if (!isSnapshotIdentifier(snapshot)) {
        return {};
    }
    return root_ / repository.description() / snapshot;
}

std::unique_ptr<SnapshotListing> SnapshotListingCache::open(const RepositoryID& repository,
                                                            const std::string& snapshot) const {
    const auto folder = entryFolder(repository, snapshot);
    if (folder.empty()) {
        return nullptr;
    }
    std::unique_ptr<SnapshotListing> listing;
    try {
        // The owner given is the same description and snapshot that name the folder, so an entry
        // copied in from another folder fails the owner check.
        listing = SnapshotListing::open(folder, {repository.description(), snapshot}, &verified_);
    } catch (const SnapshotListingRecord::Damaged& damage) {
        // Only Damaged is caught; any other exception goes on to the caller and leaves the entry
        // in place.
        dropDamaged(repository, snapshot, damage.what());
        return nullptr;
    }
    if (listing) {
        // The manifest's time is the entry's last use, which the capacity goes by.
        std::error_code ignored;
        // Open marks use by touching the manifest, which entries picks up as the newest file time;
        // if the touch fails, the entry only looks older.
        fs::last_write_time(folder / SnapshotListingFiles::manifest,
                            fs::file_time_type::clock::now(), ignored);
    }
    return listing;
}

void SnapshotListingCache::dropDamaged(const RepositoryID& repository, const std::string& snapshot,
                                       std::string_view reason) const {
    const auto folder = entryFolder(repository, snapshot);
    if (folder.empty()) {
        return;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    // insert reports true only the first time this folder is added, so repeated damage to the same
    // entry logs once.
    const bool first =
        damageLogged_.withLock([&](auto& logged) { return logged.insert(folder).second; });
    if (first && history_) {
        history_->log(LogLevel::warning, "restore",
                      fmt::format("The kept listing of version {} was damaged ({}); it is read "
                                  "again from the destination.",
                                  snapshot.substr(0, 8), reason),
                      repository);
    }
}

std::unique_ptr<SnapshotListingWriter>
SnapshotListingCache::beginWriting(const RepositoryID& repository,
                                   const std::string& snapshot) const {
    const auto folder = entryFolder(repository, snapshot);
    if (folder.empty()) {
        return nullptr;
    }
    // A new entry may be damaged anew, and that is said again.
    damageLogged_.withLock([&](auto& logged) { logged.erase(folder); });
    return std::make_unique<SnapshotListingWriter>(
        folder, SnapshotListingOwner{repository.description(), snapshot});
}

void SnapshotListingCache::remove(const RepositoryID& repository,
                                  const std::string& snapshot) const {
    const auto folder = entryFolder(repository, snapshot);
    std::error_code ignored;
    if (!folder.empty()) {
        fs::remove_all(folder, ignored);
    }
}

void SnapshotListingCache::keepOnly(const RepositoryID& repository,
                                    const std::vector<std::string>& snapshots) const {
    const std::set<std::string> kept(snapshots.begin(), snapshots.end());
    std::error_code error;
    // Every name in the destination's folder that is not listed is removed; if the folder does not
    // exist the error ends the loop at once.
    for (const auto& entry : fs::directory_iterator(root_ / repository.description(), error)) {
        if (!kept.contains(entry.path().filename().string())) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
}

void SnapshotListingCache::trimToCapacity() const {
    auto found = entries(root_);
    std::uint64_t total = 0;
    for (const auto& entry : found) {
        total += entry.bytes;
    }
    // Oldest first: with a capacity of 100 and entries of 60, 50 and 30 bytes from oldest to
    // newest, the total of 140 drops to 80 after the first removal, and the loop stops.
    std::sort(found.begin(), found.end(),
              [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    for (const auto& entry : found) {
        if (total <= capacityBytes_) {
            break;
        }
        std::error_code ignored;
        fs::remove_all(entry.folder, ignored);
        total -= entry.bytes;
    }
}

} // namespace stowlark
