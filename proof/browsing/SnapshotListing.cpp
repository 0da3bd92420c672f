/*
 * Opens a kept snapshot listing from its folder and answers folder contents, single nodes and name
 * searches from four memory-mapped files. open goes from cheap checks to dear ones. It reads the
 * manifest and checks its format, its own checksum and its owner. It then opens each data file and
 * checks its size, and hashes the files unless the same identity was verified before; only then
 * does it map all four. The parents file is an array of (folder hash, record offset) pairs
 * searched by binary search. The names file holds NUL-ended lowered names in node order, paired
 * index by index with the offsets file. Every read ends by asking the mappings whether a file was
 * cut short.
 */
#include "proof/browsing/SnapshotListing.hpp"

#include "core/configuration/AtomicFile.hpp"
#include "proof/browsing/BrowsingOrder.hpp"
#include "proof/browsing/GuardedMapping.hpp"
#include "proof/browsing/ListingChecksum.hpp"
#include "proof/browsing/SnapshotListingFiles.hpp"
#include "proof/browsing/SnapshotListingRecord.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fmt/format.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace stowlark {

namespace {

using SnapshotListingRecord::Damaged;

// count is the member under key only when it is an unsigned integer; a missing member, a negative
// number or a fraction gives nothing, which open treats as damage.
std::optional<std::uint64_t> count(const nlohmann::json& manifest, const char* key) {
    const auto value = manifest.find(key);
    if (value == manifest.end() || !value->is_number_unsigned()) {
        return std::nullopt;
    }
    return value->get<std::uint64_t>();
}

// checkedProduct is the byte size an array must have; with 2^61 nodes of 16-byte parent entries
// the product passes 2^64−1, so it is damage rather than a small wrapped size that a short file
// could match.
std::uint64_t checkedProduct(std::uint64_t count, std::uint64_t size) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(count, size, &product)) {
        throw Damaged("the manifest gives more nodes than a file can hold");
    }
    return product;
}

/// DataFile is one file of the entry, opened, with the size and checksum it must have.
struct DataFile {
    const char* name;
    // size is what the manifest gives; the file on disk must have exactly this many bytes.
    std::uint64_t size;
    std::string checksum;
    std::optional<ReadableFile> file;
    // info is filled by fstat in open and supplies the file's part of the entry's identity.
    struct stat info {};
};

/// checksumOf reads the whole file with pread: the file is hashed as it is on disk, and a
/// file cut short meanwhile only ends the read early.
std::string checksumOf(const DataFile& data) {
    // Pieces of at most 1 MiB; a small file needs no more than its size.
    constexpr std::uint64_t pieceSize = 1 << 20;
    // A zero-byte file gets an empty buffer and the loop never runs, so its checksum is that of no
    // bytes.
    std::vector<char> piece(static_cast<std::size_t>(std::min(pieceSize, data.size)));
    ListingChecksum checksum;
    // position advances by what pread returned, not by what was wanted, so a short read carries on
    // from where it stopped.
    for (std::uint64_t position = 0; position < data.size;) {
        const auto wanted = static_cast<std::size_t>(std::min(pieceSize, data.size - position));
        const auto count =
            ::pread(data.file->get(), piece.data(), wanted, static_cast<off_t>(position));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended before the size checked by fstat, so it shrank since; a
        // negative count is any other read error.
        if (count <= 0) {
            throw Damaged(fmt::format("the listing's {} file cannot be read whole", data.name));
        }
        checksum.update(std::string_view(piece.data(), static_cast<std::size_t>(count)));
        position += static_cast<std::uint64_t>(count);
    }
    return checksum.hex();
}

} // namespace

// As SnapshotListingWriter writes it: the folder's hash, then the record's offset.
struct SnapshotListing::ParentEntry {
    // hash is SnapshotListingRecord::pathHash of the folder's path, and offset is where the
    // child's record starts in the nodes file.
    std::uint64_t hash;
    std::uint64_t offset;
};

// The destructor is defined here because the header only declares GuardedMapping, and unique_ptr
// needs the complete type to destroy it.
SnapshotListing::~SnapshotListing() = default;

// The manifest is taken by value, so erasing the checksum member leaves the caller's copy whole; a
// manifest without that member checksums the same as one with it removed.
std::string SnapshotListing::manifestChecksum(nlohmann::json manifest) {
    manifest.erase(SnapshotListingFiles::manifestChecksumKey);
    return ListingChecksum::of(manifest.dump());
}

std::unique_ptr<SnapshotListing> SnapshotListing::open(const std::filesystem::path& folder,
                                                       const SnapshotListingOwner& owner,
                                                       VerifiedEntries* verified) {
    // The read is bounded by manifestSizeLimit and refuses a link in place of the manifest.
    std::string manifestText;
    try {
        // std::system_error derives from std::runtime_error, so it must be caught first for a
        // missing file to be told apart from other failures.
        manifestText = readWholeFile(folder / SnapshotListingFiles::manifest, manifestSizeLimit,
                                     Links::refuse);
    } catch (const std::system_error& error) {
        // Without a manifest the entry was never completed: nothing is damaged.
        if (error.code() == std::errc::no_such_file_or_directory) {
            return nullptr;
        }
        throw Damaged(std::string("the manifest cannot be read: ") + error.what());
    } catch (const std::runtime_error& error) {
        throw Damaged(std::string("the manifest cannot be read: ") + error.what());
    }
    // With exceptions off, text that is not JSON comes back as a discarded value rather than
    // throwing.
    const auto manifest = nlohmann::json::parse(manifestText, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) {
        throw Damaged("the manifest is not an object");
    }
    const auto format = manifest.find("format");
    if (format == manifest.end() || *format != SnapshotListingRecord::formatVersion) {
        // Another version of the application kept it: it is read again, not repaired.
        return nullptr;
    }
    // The manifest is checked against its own checksum before any other member is trusted.
    const auto check = manifest.find(SnapshotListingFiles::manifestChecksumKey);
    if (check == manifest.end() || !check->is_string() ||
        check->get<std::string>() != manifestChecksum(manifest)) {
        throw Damaged("the manifest differs from its checksum");
    }
    // Each file's checksum holds for its own entry only: an entry moved, copied or linked
    // whole into another's folder is known by the owner its manifest names.
    const auto destination = manifest.find("destination");
    const auto snapshot = manifest.find("snapshot");
    if (destination == manifest.end() || !destination->is_string() || snapshot == manifest.end() ||
        !snapshot->is_string()) {
        throw Damaged("the manifest names no destination or no version");
    }
    // The owner is what the cache derives from the folder's path, so these two checks catch an
    // entry lying in another entry's folder.
    if (destination->get<std::string>() != owner.destination) {
        throw Damaged("the entry is another destination's");
    }
    if (snapshot->get<std::string>() != owner.snapshot) {
        throw Damaged("the entry is another version's");
    }
    const auto nodes = count(manifest, "nodes");
    const auto nodeBytes = count(manifest, "nodeBytes");
    const auto nameBytes = count(manifest, "nameBytes");
    const auto order = manifest.find("order");
    const auto checksums = manifest.find(SnapshotListingFiles::checksumsKey);
    if (!nodes || !nodeBytes || !nameBytes || order == manifest.end() || !order->is_string() ||
        checksums == manifest.end() || !checksums->is_object()) {
        throw Damaged("the manifest lacks a count, the order or the checksums");
    }
    // The order matters: mapping below takes files[0] to files[3] as nodes, names, parents and
    // offsets. With 1000 nodes, parents must be 16000 bytes and offsets 8000.
    std::array<DataFile, 4> files{{
        {SnapshotListingFiles::nodes, *nodeBytes, {}, {}},
        {SnapshotListingFiles::names, *nameBytes, {}, {}},
        {SnapshotListingFiles::parents, checkedProduct(*nodes, sizeof(ParentEntry)), {}, {}},
        {SnapshotListingFiles::offsets, checkedProduct(*nodes, sizeof(std::uint64_t)), {}, {}},
    }};
    // What the entry is now: its manifest and the identity of each file.
    std::string identity = folder.string() + '\n' + manifestText;
    for (auto& data : files) {
        const auto checksum = checksums->find(data.name);
        if (checksum == checksums->end() || !checksum->is_string()) {
            throw Damaged(fmt::format("the manifest gives no checksum of the {} file", data.name));
        }
        data.checksum = checksum->get<std::string>();
        try {
            // openRegularFile with Links::refuse makes a link or a non-regular file fail here, as
            // damage.
            data.file.emplace(openRegularFile(folder / data.name, Links::refuse));
        } catch (const std::runtime_error& error) {
            throw Damaged(fmt::format("the {} file cannot be opened: {}", data.name, error.what()));
        }
        if (::fstat(data.file->get(), &data.info) != 0) {
            throw Damaged(fmt::format("the {} file cannot be read", data.name));
        }
        if (static_cast<std::uint64_t>(data.info.st_size) != data.size) {
            throw Damaged(fmt::format("the {} file has {} bytes, not {}", data.name,
                                      data.info.st_size, data.size));
        }
        // Device, inode, size and modification time to the nanosecond make the identity, so a file
        // replaced or rewritten no longer matches a verified entry and is hashed again.
        identity +=
            fmt::format("\n{} {} {} {}.{}", data.info.st_dev, data.info.st_ino, data.info.st_size,
                        data.info.st_mtim.tv_sec, data.info.st_mtim.tv_nsec);
    }
    // Without a verified set every open hashes all four files; the set is only asked, not held, so
    // two threads opening the same entry at once may both hash it.
    const bool alreadyVerified =
        verified && verified->withLock([&](auto& entries) { return entries.contains(identity); });
    if (!alreadyVerified) {
        // Hashing comes only after all four files are opened and sized, so a wrong size fails
        // without reading any file whole.
        for (const auto& data : files) {
            if (checksumOf(data) != data.checksum) {
                throw Damaged(fmt::format("the {} file differs from its checksum", data.name));
            }
        }
        // The identity is remembered only once all four checksums match.
        if (verified) {
            verified->withLock([&](auto& entries) { entries.insert(identity); });
        }
    }
    // The constructor is private, so the listing is made with new rather than std::make_unique.
    std::unique_ptr<SnapshotListing> listing(new SnapshotListing());
    listing->nodeCount_ = *nodes;
    listing->orderName_ = order->get<std::string>();
    try {
        // Each file is mapped with the size already checked against the manifest.
        listing->nodes_ = GuardedMapping::map(files[0].file->get(), files[0].size);
        listing->names_ = GuardedMapping::map(files[1].file->get(), files[1].size);
        listing->parents_ = GuardedMapping::map(files[2].file->get(), files[2].size);
        listing->offsets_ = GuardedMapping::map(files[3].file->get(), files[3].size);
    } catch (const std::system_error& error) {
        throw Damaged(std::string("the listing cannot be mapped: ") + error.what());
    }
    return listing;
}

void SnapshotListing::throwIfCut() const {
    if (nodes_->wasCut() || names_->wasCut() || parents_->wasCut() || offsets_->wasCut()) {
        throw Damaged("a file of the listing was cut short while in use");
    }
}

// The check comes after decoding, so a node decoded while a file was being cut is thrown away
// rather than returned.
ResticNode SnapshotListing::record(std::uint64_t offset) const {
    auto node = SnapshotListingRecord::decode(nodes_->bytes(), offset);
    throwIfCut();
    return node;
}

std::vector<ResticNode> SnapshotListing::children(std::string_view path) const {
    std::vector<ResticNode> nodes;
    eachChild(path, [&](ResticNode node) { nodes.push_back(std::move(node)); });
    return nodes;
}

std::pair<const SnapshotListing::ParentEntry*, const SnapshotListing::ParentEntry*>
SnapshotListing::folderRun(std::string_view path) const {
    // Two 64-bit members with no padding give 16 bytes per entry, which the parents file size in
    // open relies on.
    static_assert(sizeof(ParentEntry) == 16);
    const auto* first = reinterpret_cast<const ParentEntry*>(parents_->bytes().data());
    const auto* last = first + nodeCount_;
    const auto hash = SnapshotListingRecord::pathHash(path);
    // The binary search relies on the entries being sorted by hash. With hashes 3, 7, 7, 7, 9 and
    // a path hashing to 7 the run holds the three middle entries; a path hashing to 8 gives an
    // empty run.
    const auto* begin =
        std::lower_bound(first, last, hash,
                         [](const ParentEntry& entry, std::uint64_t h) { return entry.hash < h; });
    const auto* end =
        std::upper_bound(begin, last, hash,
                         [](std::uint64_t h, const ParentEntry& entry) { return h < entry.hash; });
    throwIfCut();
    return {begin, end};
}

void SnapshotListing::eachChild(std::string_view path,
                                const std::function<void(ResticNode)>& onChild) const {
    const auto [begin, end] = folderRun(path);
    for (const auto* entry = begin; entry != end; ++entry) {
        auto node = record(entry->offset);
        const auto parent = SnapshotListingRecord::parentPath(node.path);
        // A record filed under a folder it does not lie in would hide a file from its own
        // folder: the entry no longer holds together.
        if (SnapshotListingRecord::pathHash(parent) != entry->hash) {
            throw Damaged("a record lies outside its folder");
        }
        // Another folder whose path has the same hash shares the run.
        if (node.path != path && parent == path) {
            onChild(std::move(node));
        }
    }
}

// The run length counts records of every folder sharing the hash, so it can exceed the real number
// of children but never falls short of it.
std::size_t SnapshotListing::childCountAtMost(std::string_view path) const {
    const auto [begin, end] = folderRun(path);
    return static_cast<std::size_t>(end - begin);
}

std::optional<ResticNode> SnapshotListing::node(std::string_view path) const {
    std::optional<ResticNode> found;
    // node lists the parent folder and keeps the first child whose path is exactly the one asked
    // for.
    eachChild(SnapshotListingRecord::parentPath(path), [&](ResticNode child) {
        if (!found && child.path == path) {
            found = std::move(child);
        }
    });
    return found;
}

// The needle is matched as given against the lowered names, so it must already be lowered; an
// empty needle matches every name.
void SnapshotListing::search(std::string_view needle,
                             const std::function<bool(ResticNode)>& onMatch) const {
    const auto names = names_->bytes();
    // offsets[index] is the record of the node whose name is the index-th in the names file.
    const auto* offsets = reinterpret_cast<const std::uint64_t*>(offsets_->bytes().data());
    std::size_t position = 0;
    for (std::uint64_t index = 0; index < nodeCount_; ++index) {
        const auto end = names.find('\0', position);
        if (end == std::string_view::npos) {
            // A missing NUL may come from a file being cut, so that is reported first.
            throwIfCut();
            throw Damaged("the names end before the listing does");
        }
        const auto name = names.substr(position, end - position);
        position = end + 1;
        if (name.find(needle) == std::string_view::npos) {
            continue;
        }
        auto node = record(offsets[index]);
        // The names and the offsets go node by node: a match must be the node it names.
        if (BrowsingOrder::lowercased(node.name) != name) {
            throw Damaged("a name and its record disagree");
        }
        // A false answer ends the search at once; every record handed over was already checked by
        // record.
        if (!onMatch(std::move(node))) {
            return;
        }
    }
    // The final check covers the names read at the end with no record decoded after them.
    throwIfCut();
}

} // namespace stowlark
