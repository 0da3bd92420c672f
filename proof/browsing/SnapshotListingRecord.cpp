/*
 * Lays out one listing node on disk as a fixed Header copied raw from memory, followed by its
 * path, name, type, permissions and link target back to back with no separators. append builds a
 * record and decode reads one back from a byte offset, using the Header's lengths to split the
 * texts. The flags tell an absent optional field from an empty one. parentPath and pathHash give
 * the folder key that nodes are grouped by.
 */
#include "proof/browsing/SnapshotListingRecord.hpp"

#include <cstring>
#include <limits>

namespace stowlark::SnapshotListingRecord {

namespace {

// Each bit marks an optional field as present; decode rejects a record with any bit above these
// four set.
enum Flags : std::uint8_t {
    hasSize = 1,
    hasModified = 2,
    hasPermissions = 4,
    hasLinkTarget = 8,
};

struct Header {
    std::uint32_t pathLength;
    std::uint32_t nameLength;
    std::uint32_t typeLength;
    std::uint32_t permissionsLength;
    std::uint32_t linkTargetLength;
    std::uint32_t flags;
    std::int64_t size;
    // Nanoseconds since the epoch, as Date counts them.
    std::int64_t modified;
};

// Caps each text at 2^32-1 bytes, the most a Header length field can hold.
std::uint32_t length(std::string_view text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw Damaged("a name too long to keep");
    }
    return static_cast<std::uint32_t>(text.size());
}

} // namespace

void append(std::string& bytes, const ResticNode& node) {
    Header header{};
    header.pathLength = length(node.path);
    header.nameLength = length(node.name);
    header.typeLength = length(node.type);
    header.permissionsLength = length(node.permissions.value_or(""));
    header.linkTargetLength = length(node.linkTarget.value_or(""));
    header.flags = (node.size ? hasSize : 0) | (node.mtime ? hasModified : 0) |
                   (node.permissions ? hasPermissions : 0) | (node.linkTarget ? hasLinkTarget : 0);
    header.size = node.size.value_or(0);
    // The raw tick count is stored, and decode rebuilds it through Date::duration, so both sides
    // rely on Date's own unit.
    header.modified = node.mtime ? node.mtime->time_since_epoch().count() : 0;
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(node.path);
    bytes.append(node.name);
    bytes.append(node.type);
    bytes.append(node.permissions.value_or(""));
    bytes.append(node.linkTarget.value_or(""));
}

ResticNode decode(std::string_view bytes, std::uint64_t offset) {
    Header header{};
    // Checked in two steps so that an offset past the end cannot wrap the unsigned subtraction.
    if (offset > bytes.size() || bytes.size() - offset < sizeof header) {
        throw Damaged("a record lies outside the listing");
    }
    std::memcpy(&header, bytes.data() + offset, sizeof header);
    // Summed in 64 bits: five 32-bit lengths added in 32 bits could wrap and pass the length
    // check.
    const std::uint64_t textLength = std::uint64_t{header.pathLength} + header.nameLength +
                                     header.typeLength + header.permissionsLength +
                                     header.linkTargetLength;
    auto text = bytes.substr(offset + sizeof header);
    if (text.size() < textLength || (header.flags & ~0xFu) != 0) {
        throw Damaged("a record runs past the end of the listing");
    }
    const auto take = [&](std::uint32_t count) {
        std::string piece(text.substr(0, count));
        text.remove_prefix(count);
        return piece;
    };
    ResticNode node;
    node.path = take(header.pathLength);
    node.name = take(header.nameLength);
    node.type = take(header.typeLength);
    // Both texts are always taken, even with their flag clear, so the cursor stays aligned; append
    // writes an empty text for an absent field.
    auto permissions = take(header.permissionsLength);
    auto linkTarget = take(header.linkTargetLength);
    if (header.flags & hasSize) {
        node.size = header.size;
    }
    if (header.flags & hasModified) {
        node.mtime = Date(Date::duration(header.modified));
    }
    if (header.flags & hasPermissions) {
        node.permissions = std::move(permissions);
    }
    if (header.flags & hasLinkTarget) {
        node.linkTarget = std::move(linkTarget);
    }
    return node;
}

std::string_view parentPath(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    // For "/a/b" the last slash gives "/a"; for "/a" the slash is at 0, so the answer is "/"; a
    // path with no slash gets an empty view.
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::uint64_t pathHash(std::string_view path) {
    // The FNV-1a basis and prime, folded over each byte, give a hash that depends only on the
    // path's bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace stowlark::SnapshotListingRecord
