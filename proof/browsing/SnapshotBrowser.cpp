/*
 * Answers the restore screen's questions about one snapshot (its roots, a folder's children and a
 * name search) from a kept listing when the listing cache holds one, and otherwise by streaming
 * restic's listing. The kept listing is opened lazily and shared under a lock. When a read from it
 * reports damage, it is dropped from memory and from the cache, and the same question is answered
 * through restic. readWholeListing writes a kept listing by streaming the whole tree into the
 * cache's writer. Folders listed through restic are sorted and kept in memory until invalidate
 * clears them.
 */
#include "proof/browsing/SnapshotBrowser.hpp"

#include "engine/driver/ResticDriver.hpp"
#include "proof/browsing/BrowsingOrder.hpp"
#include "proof/browsing/SnapshotListing.hpp"
#include "proof/browsing/SnapshotListingCache.hpp"
#include "proof/browsing/SnapshotListingRecord.hpp"
#include "proof/browsing/SnapshotListingWriter.hpp"

#include <algorithm>
#include <optional>

namespace stowlark {

namespace {

// trimmed cuts these blanks from both ends; text made only of blanks gives an empty view, so a
// query of spaces searches nothing.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

SnapshotBrowser::SnapshotBrowser(std::shared_ptr<ResticDriver> driver,
                                 ResticRepositoryReference repository, ResticSnapshot snapshot,
                                 DisplayPathTransform displayPathTransform)
    : driver_(std::move(driver)), repository_(std::move(repository)),
      snapshot_(std::move(snapshot)), displayPathTransform_(std::move(displayPathTransform)) {}

SnapshotBrowser::SnapshotBrowser(std::shared_ptr<ResticDriver> driver,
                                 ResticRepositoryReference repository, ResticSnapshot snapshot,
                                 DisplayPathTransform displayPathTransform,
                                 std::shared_ptr<SnapshotListingCache> listings,
                                 RepositoryID repositoryID)
    : driver_(std::move(driver)), repository_(std::move(repository)),
      snapshot_(std::move(snapshot)), displayPathTransform_(std::move(displayPathTransform)),
      listings_(std::move(listings)), repositoryID_(repositoryID) {}

// keptListing opens the cache's listing on first use and keeps it; while open finds none, each
// call asks the cache again. Each caller gets its own shared pointer, so a listing dropped
// meanwhile stays valid for a read already under way.
std::shared_ptr<const SnapshotListing> SnapshotBrowser::keptListing() const {
    if (!listings_) {
        return nullptr;
    }
    return keptListing_.withLock([&](auto& kept) {
        if (!kept) {
            kept = listings_->open(*repositoryID_, snapshot_.id);
        }
        return kept;
    });
}

// The held listing is cleared before the cache is told, so a later keptListing asks the cache
// again instead of reusing the damaged one.
void SnapshotBrowser::dropKeptListing(const std::exception& damage) const {
    keptListing_.withLock([](auto& kept) { kept.reset(); });
    listings_->dropDamaged(*repositoryID_, snapshot_.id, damage.what());
}

bool SnapshotBrowser::hasWholeListing() const {
    return keptListing() != nullptr;
}

// readWholeListing is false without a cache, when the cache gives no writer, or when the run is
// stopped or yields partway; in those last cases the writer is dropped unfinished.
bool SnapshotBrowser::readWholeListing(std::stop_token stopToken,
                                       const std::function<bool()>& shouldYield) {
    if (!listings_) {
        return false;
    }
    if (hasWholeListing()) {
        return true;
    }
    auto writer = listings_->beginWriting(*repositoryID_, snapshot_.id);
    if (!writer) {
        return false;
    }
    // Asking whether to yield takes the run queue's lock: at the first node and then once per
    // so many is enough to give way within a fraction of a second.
    constexpr std::uint64_t yieldCheckInterval = 4096;
    bool interrupted = false;
    driver_->streamList(
        repository_, snapshot_.id, std::nullopt, true,
        [&](const ResticNode& node) {
            writer->add(node);
            // The count is read after add, so the check runs at nodes 1, 4097, 8193 and so on.
            if (writer->nodeCount() % yieldCheckInterval == 1 && shouldYield && shouldYield()) {
                interrupted = true;
                return false;
            }
            return true;
        },
        stopToken);
    if (interrupted || stopToken.stop_requested()) {
        return false;
    }
    writer->finish();
    // The writer is released before the cache is trimmed, and the answer is whatever a fresh open
    // of the listing then finds.
    writer.reset();
    listings_->trimToCapacity();
    return hasWholeListing();
}

// The display path is computed before the node is moved into the item.
BrowsedItem SnapshotBrowser::makeItem(ResticNode node) const {
    auto displayPath = displayPathTransform_(node.path);
    return BrowsedItem(std::move(node), std::move(displayPath));
}

// backedUpRoots returns an item for each snapshot path found, in the snapshot's order. A path
// absent from the tree is left out, and roots relies on that to notice it.
std::vector<BrowsedItem> SnapshotBrowser::backedUpRoots(std::stop_token stopToken) {
    std::vector<BrowsedItem> items;
    if (const auto kept = keptListing()) {
        try {
            for (const auto& root : snapshot_.paths) {
                if (const auto node = kept->node(root)) {
                    items.push_back(makeItem(*node));
                }
            }
            return items;
        } catch (const SnapshotListingRecord::Damaged& damage) {
            dropKeptListing(damage);
            // Roots already made from the damaged listing are discarded, and every root is asked
            // of restic again.
            items.clear();
        }
    }
    for (const auto& root : snapshot_.paths) {
        // restic prints the listed folder's own entry before its contents, so the listing
        // stops there instead of reading a large folder to its end.
        std::optional<BrowsedItem> found;
        driver_->streamList(
            repository_, snapshot_.id, root, false,
            [&](const ResticNode& node) {
                if (node.path != root) {
                    return true;
                }
                found = makeItem(node);
                return false;
            },
            stopToken);
        if (found) {
            items.push_back(std::move(*found));
        }
    }
    return items;
}

std::vector<BrowsedItem> SnapshotBrowser::roots(std::stop_token stopToken) {
    auto items = backedUpRoots(stopToken);
    // Only the counts are compared: when every snapshot path was found, nothing else is looked up.
    if (items.size() == snapshot_.paths.size()) {
        return items;
    }
    // A backup made with a relative path ("restic backup oldbox", in restic 0.14 as in 0.18)
    // records the folder's absolute path but keeps the folder at the top of its tree
    // ("/oldbox"): what the top of the tree holds beside the roots found is shown as well.
    const auto found = items;
    // For an unfound snapshot path "/home/a/oldbox", a top entry "/oldbox" is added; had "/home/a"
    // been found, a top entry "/home" would be skipped as holding it.
    for (auto& top : children("/", stopToken)) {
        const bool holdsFound = std::ranges::any_of(found, [&](const BrowsedItem& root) {
            return root.storedPath == top.storedPath ||
                   root.storedPath.starts_with(top.storedPath + "/");
        });
        if (!holdsFound) {
            items.push_back(std::move(top));
        }
    }
    return items;
}

std::vector<BrowsedItem> SnapshotBrowser::children(const std::string& path,
                                                   std::stop_token stopToken) {
    // A cached folder is copied out under the lock, so the caller may change its vector freely.
    auto cached =
        childrenCache_.withLock([&](auto& cache) -> std::optional<std::vector<BrowsedItem>> {
            if (const auto entry = cache.find(path); entry != cache.end()) {
                return entry->second;
            }
            return std::nullopt;
        });
    if (cached) {
        return std::move(*cached);
    }
    std::vector<BrowsedItem> items;
    if (const auto kept = keptListing()) {
        try {
            items.reserve(kept->childCountAtMost(path));
            kept->eachChild(path,
                            [&](ResticNode node) { items.push_back(makeItem(std::move(node))); });
            // The entry keeps each folder sorted; only a change of locale or ICU since it was
            // written sorts again. The entry is the cache: nothing is kept twice in memory.
            if (kept->orderName() != BrowsingOrder::orderName()) {
                BrowsingOrder::sort(items);
            }
            return items;
        } catch (const SnapshotListingRecord::Damaged& damage) {
            dropKeptListing(damage);
            items.clear();
        }
    }
    // Items are made as the nodes arrive, so that no list of nodes is held beside them.
    driver_->streamList(
        repository_, snapshot_.id, path, false,
        [&](const ResticNode& node) {
            // The streamed listing includes the folder's own entry, which is not one of its
            // children.
            if (node.path != path) {
                items.push_back(makeItem(node));
            }
            return true;
        },
        stopToken);
    BrowsingOrder::sort(items);
    // A copy goes into the cache, so the returned vector and the cached one are independent.
    childrenCache_.withLock([&](auto& cache) { cache.insert_or_assign(path, items); });
    return items;
}

// search matches the trimmed, lower-cased query as a substring of each lower-cased name. An empty
// query returns an empty, untruncated result at once.
SnapshotBrowser::SearchResult SnapshotBrowser::search(const std::string& query, std::int64_t limit,
                                                      std::stop_token stopToken) {
    const auto needle = BrowsingOrder::lowercased(trimmed(query));
    if (needle.empty()) {
        return {};
    }
    struct Matches {
        std::vector<ResticNode> nodes;
        bool truncated = false;
    };
    Atomic<Matches> matches;
    // hold returns whether more matches are wanted. With a limit of 3, the third match is kept and
    // returns false, and any later call only marks the result truncated. The lock keeps the count
    // right even when calls overlap.
    const auto hold = [&](const ResticNode& node) {
        return matches.withLock([&](Matches& held) {
            if (static_cast<std::int64_t>(held.nodes.size()) >= limit) {
                held.truncated = true;
                return false;
            }
            held.nodes.push_back(node);
            return static_cast<std::int64_t>(held.nodes.size()) < limit;
        });
    };
    bool answered = false;
    if (const auto kept = keptListing()) {
        try {
            kept->search(needle, hold);
            answered = true;
        } catch (const SnapshotListingRecord::Damaged& damage) {
            dropKeptListing(damage);
            // Matches from the damaged listing are dropped, so restic's search starts from none.
            matches.withLock([](Matches& held) { held = {}; });
        }
    }
    if (!answered) {
        driver_->streamList(
            repository_, snapshot_.id, std::nullopt, true,
            [&](const ResticNode& node) {
                // Restic streams every node of the tree and each name is lowered and matched here;
                // a false from hold ends the stream.
                if (BrowsingOrder::lowercased(node.name).find(needle) == std::string::npos) {
                    return true;
                }
                return hold(node);
            },
            stopToken);
    }
    auto held = matches.withLock([](Matches& value) { return std::move(value); });
    SearchResult result;
    result.items.reserve(held.nodes.size());
    for (const auto& node : held.nodes) {
        result.items.push_back(makeItem(node));
    }
    BrowsingOrder::sort(result.items);
    // Reaching the limit exactly also counts as truncated, because the search stopped there. A
    // limit of zero or less gives no items and true.
    result.wasTruncated = held.truncated || static_cast<std::int64_t>(result.items.size()) >= limit;
    return result;
}

// invalidate empties only the folder cache; the kept listing stays open.
void SnapshotBrowser::invalidate() {
    childrenCache_.withLock([](auto& cache) { cache.clear(); });
}

} // namespace stowlark
