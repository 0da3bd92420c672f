#include "proof/browsing/SnapshotBrowser.hpp"

#include "engine/driver/ResticDriver.hpp"
#include "proof/browsing/BrowsingOrder.hpp"

#include <optional>

namespace stowlark {

namespace {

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

BrowsedItem SnapshotBrowser::makeItem(const ResticNode& node) const {
    return BrowsedItem(node, displayPathTransform_(node.path));
}

std::vector<BrowsedItem> SnapshotBrowser::roots(std::stop_token stopToken) {
    std::vector<BrowsedItem> items;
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

std::vector<BrowsedItem> SnapshotBrowser::children(const std::string& path,
                                                   std::stop_token stopToken) {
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
    // Items are made as the nodes arrive, so that no list of nodes is held beside them.
    std::vector<BrowsedItem> items;
    driver_->streamList(
        repository_, snapshot_.id, path, false,
        [&](const ResticNode& node) {
            if (node.path != path) {
                items.push_back(makeItem(node));
            }
            return true;
        },
        stopToken);
    BrowsingOrder::sort(items);
    childrenCache_.withLock([&](auto& cache) { cache.insert_or_assign(path, items); });
    return items;
}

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
    driver_->streamList(
        repository_, snapshot_.id, std::nullopt, true,
        [&](const ResticNode& node) {
            if (BrowsingOrder::lowercased(node.name).find(needle) == std::string::npos) {
                return true;
            }
            return matches.withLock([&](Matches& held) {
                if (static_cast<std::int64_t>(held.nodes.size()) >= limit) {
                    held.truncated = true;
                    return false;
                }
                held.nodes.push_back(node);
                return static_cast<std::int64_t>(held.nodes.size()) < limit;
            });
        },
        stopToken);
    auto held = matches.withLock([](Matches& value) { return std::move(value); });
    SearchResult result;
    result.items.reserve(held.nodes.size());
    for (const auto& node : held.nodes) {
        result.items.push_back(makeItem(node));
    }
    BrowsingOrder::sort(result.items);
    result.wasTruncated = held.truncated || static_cast<std::int64_t>(result.items.size()) >= limit;
    return result;
}

void SnapshotBrowser::invalidate() {
    childrenCache_.withLock([](auto& cache) { cache.clear(); });
}

} // namespace stowlark
