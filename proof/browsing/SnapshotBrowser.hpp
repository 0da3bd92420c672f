#pragma once

#include "core/model/Identifiers.hpp"
#include "core/secrets/ResticRepositoryReference.hpp"
#include "core/system/Atomic.hpp"
#include "engine/output/ResticSnapshot.hpp"
#include "proof/browsing/BrowsedItem.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace stowlark {

class ResticDriver;
class SnapshotListing;
class SnapshotListingCache;
struct ResticNode;

/// SnapshotBrowser walks and searches the tree of one snapshot for the restore screen without
/// restoring anything, reading every listing from restic's "ls". Folder contents are kept for
/// the browser's life. Given a listing cache, it reads the snapshot's whole tree once
/// (readWholeListing) and from then on, in this run and later ones, answers folders and
/// searches from it. Its functions may be called from several threads at once; a listing
/// runs without holding the browser's lock. Failures are the driver's errors, unchanged.
class SnapshotBrowser {
public:
    /// SearchResult is the answer of a search; wasTruncated says it stopped at its limit, so
    /// more matches may exist.
    struct SearchResult {
        std::vector<BrowsedItem> items;
        bool wasTruncated = false;

        bool operator==(const SearchResult&) const = default;
    };

    /// DisplayPathTransform makes the path shown to people from a stored path; it may be
    /// called from any thread.
    using DisplayPathTransform = std::function<std::string(const std::string&)>;

    /// SnapshotBrowser stores its four values; nothing is run.
    SnapshotBrowser(std::shared_ptr<ResticDriver> driver, ResticRepositoryReference repository,
                    ResticSnapshot snapshot, DisplayPathTransform displayPathTransform);

    /// SnapshotBrowser also keeps the snapshot's whole listing in the cache, under the
    /// destination's identifier.
    SnapshotBrowser(std::shared_ptr<ResticDriver> driver, ResticRepositoryReference repository,
                    ResticSnapshot snapshot, DisplayPathTransform displayPathTransform,
                    std::shared_ptr<SnapshotListingCache> listings, RepositoryID repositoryID);

    /// roots is the item of each backed-up path of the snapshot that restic reports, in the
    /// snapshot's order; neither sorted nor kept. When a path is not where the snapshot says
    /// (a backup made with a relative path keeps it at the top of its tree), what the top of
    /// the tree holds beside the paths found follows them.
    std::vector<BrowsedItem> roots(std::stop_token stopToken = {});

    /// children is the sorted contents of the folder with the stored path; a folder already
    /// listed by restic is answered from memory, keyed by the exact path text, and once the
    /// whole listing is kept every folder is read from it, already sorted.
    std::vector<BrowsedItem> children(const std::string& path, std::stop_token stopToken = {});

    /// search finds, across the whole snapshot, the entries whose name holds the query (case
    /// ignored), stopping restic as soon as `limit` matches are held; a blank query runs
    /// nothing.
    SearchResult search(const std::string& query, std::int64_t limit,
                        std::stop_token stopToken = {});

    /// invalidate empties the cache; a listing under way may still store its result.
    void invalidate();

    /// hasWholeListing is whether the snapshot's complete listing is kept, so that no call
    /// runs restic any more.
    bool hasWholeListing() const;
    /// readWholeListing reads the snapshot's whole tree once into the listing cache, as restic
    /// streams it, unless it is kept already; it answers whether the listing is complete.
    /// shouldYield is asked now and then: when it answers true, or when stopped, the read
    /// ends and what it read stays a partial entry, never used. Without a cache it does
    /// nothing.
    bool readWholeListing(std::stop_token stopToken = {},
                          const std::function<bool()>& shouldYield = {});

private:
    /// backedUpRoots is the item of each backed-up path found where the snapshot says.
    std::vector<BrowsedItem> backedUpRoots(std::stop_token stopToken);
    BrowsedItem makeItem(ResticNode node) const;
    /// keptListing is the complete kept listing, opened once, or nothing.
    std::shared_ptr<const SnapshotListing> keptListing() const;
    /// dropKeptListing forgets an entry found damaged, so that it is read again.
    void dropKeptListing(const std::exception& damage) const;

    const std::shared_ptr<ResticDriver> driver_;
    const ResticRepositoryReference repository_;
    const ResticSnapshot snapshot_;
    const DisplayPathTransform displayPathTransform_;
    Atomic<std::map<std::string, std::vector<BrowsedItem>>> childrenCache_;
    const std::shared_ptr<SnapshotListingCache> listings_;
    const std::optional<RepositoryID> repositoryID_;
    mutable Atomic<std::shared_ptr<const SnapshotListing>> keptListing_;
};

} // namespace stowlark
