#include "proof/browsing/SnapshotListing.hpp"

#include "proof/browsing/SnapshotListingFiles.hpp"
#include "proof/browsing/SnapshotListingRecord.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stowlark {

namespace {

using SnapshotListingRecord::Damaged;

std::optional<nlohmann::json> readManifest(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    auto manifest = nlohmann::json::parse(text.str(), nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) {
        return std::nullopt;
    }
    return manifest;
}

std::optional<std::uint64_t> count(const nlohmann::json& manifest, const char* key) {
    const auto value = manifest.find(key);
    if (value == manifest.end() || !value->is_number_unsigned()) {
        return std::nullopt;
    }
    return value->get<std::uint64_t>();
}

} // namespace

// As SnapshotListingWriter writes it: the folder's hash, then the record's offset.
struct SnapshotListing::ParentEntry {
    std::uint64_t hash;
    std::uint64_t offset;
};

/// Mapping is one file of the entry mapped read-only for the listing's life.
class SnapshotListing::Mapping {
public:
    static std::unique_ptr<Mapping> open(const std::filesystem::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            return nullptr;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return nullptr;
        }
        auto mapping = std::unique_ptr<Mapping>(new Mapping());
        mapping->size_ = static_cast<std::size_t>(info.st_size);
        if (mapping->size_ > 0) {
            void* address = ::mmap(nullptr, mapping->size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (address == MAP_FAILED) {
                ::close(fd);
                return nullptr;
            }
            mapping->address_ = address;
        }
        ::close(fd);
        return mapping;
    }
    ~Mapping() {
        if (address_) {
            ::munmap(address_, size_);
        }
    }
    std::string_view bytes() const {
        return {static_cast<const char*>(address_), address_ ? size_ : 0};
    }
    std::size_t size() const { return size_; }

private:
    Mapping() = default;
    void* address_ = nullptr;
    std::size_t size_ = 0;
};

SnapshotListing::~SnapshotListing() = default;

std::unique_ptr<SnapshotListing> SnapshotListing::open(const std::filesystem::path& folder) {
    const auto manifest = readManifest(folder / SnapshotListingFiles::manifest);
    if (!manifest) {
        return nullptr;
    }
    const auto format = manifest->find("format");
    const auto nodes = count(*manifest, "nodes");
    const auto nodeBytes = count(*manifest, "nodeBytes");
    const auto nameBytes = count(*manifest, "nameBytes");
    const auto order = manifest->find("order");
    if (format == manifest->end() || *format != SnapshotListingRecord::formatVersion || !nodes ||
        !nodeBytes || !nameBytes || order == manifest->end() || !order->is_string()) {
        return nullptr;
    }
    std::unique_ptr<SnapshotListing> listing(new SnapshotListing());
    listing->nodeCount_ = *nodes;
    listing->orderName_ = order->get<std::string>();
    listing->nodes_ = Mapping::open(folder / SnapshotListingFiles::nodes);
    listing->names_ = Mapping::open(folder / SnapshotListingFiles::names);
    listing->parents_ = Mapping::open(folder / SnapshotListingFiles::parents);
    listing->offsets_ = Mapping::open(folder / SnapshotListingFiles::offsets);
    // Counts that do not add up are an entry cut short or overwritten: it is read again.
    if (!listing->nodes_ || !listing->names_ || !listing->parents_ || !listing->offsets_ ||
        listing->nodes_->size() != *nodeBytes || listing->names_->size() != *nameBytes ||
        listing->parents_->size() != *nodes * sizeof(ParentEntry) ||
        listing->offsets_->size() != *nodes * sizeof(std::uint64_t)) {
        return nullptr;
    }
    return listing;
}

std::vector<ResticNode> SnapshotListing::children(std::string_view path) const {
    std::vector<ResticNode> nodes;
    eachChild(path, [&](ResticNode node) { nodes.push_back(std::move(node)); });
    return nodes;
}

std::pair<const SnapshotListing::ParentEntry*, const SnapshotListing::ParentEntry*>
SnapshotListing::folderRun(std::string_view path) const {
    static_assert(sizeof(ParentEntry) == 16);
    const auto* first = reinterpret_cast<const ParentEntry*>(parents_->bytes().data());
    const auto* last = first + nodeCount_;
    const auto hash = SnapshotListingRecord::pathHash(path);
    const auto* begin =
        std::lower_bound(first, last, hash,
                         [](const ParentEntry& entry, std::uint64_t h) { return entry.hash < h; });
    const auto* end =
        std::upper_bound(begin, last, hash,
                         [](std::uint64_t h, const ParentEntry& entry) { return h < entry.hash; });
    return {begin, end};
}

void SnapshotListing::eachChild(std::string_view path,
                                const std::function<void(ResticNode)>& onChild) const {
    const auto [begin, end] = folderRun(path);
    for (const auto* entry = begin; entry != end; ++entry) {
        auto node = SnapshotListingRecord::decode(nodes_->bytes(), entry->offset);
        // Another folder whose path has the same hash shares the run.
        if (node.path != path && SnapshotListingRecord::parentPath(node.path) == path) {
            onChild(std::move(node));
        }
    }
}

std::size_t SnapshotListing::childCountAtMost(std::string_view path) const {
    const auto [begin, end] = folderRun(path);
    return static_cast<std::size_t>(end - begin);
}

std::optional<ResticNode> SnapshotListing::node(std::string_view path) const {
    std::optional<ResticNode> found;
    eachChild(SnapshotListingRecord::parentPath(path), [&](ResticNode child) {
        if (!found && child.path == path) {
            found = std::move(child);
        }
    });
    return found;
}

void SnapshotListing::search(std::string_view needle,
                             const std::function<bool(ResticNode)>& onMatch) const {
    const auto names = names_->bytes();
    const auto* offsets = reinterpret_cast<const std::uint64_t*>(offsets_->bytes().data());
    std::size_t position = 0;
    for (std::uint64_t index = 0; index < nodeCount_; ++index) {
        const auto end = names.find('\0', position);
        if (end == std::string_view::npos) {
            throw Damaged("the names end before the listing does");
        }
        const auto name = names.substr(position, end - position);
        position = end + 1;
        if (name.find(needle) != std::string_view::npos &&
            !onMatch(SnapshotListingRecord::decode(nodes_->bytes(), offsets[index]))) {
            return;
        }
    }
}

} // namespace stowlark
