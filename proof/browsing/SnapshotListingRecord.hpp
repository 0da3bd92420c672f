#pragma once

#include "engine/output/ResticNode.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace stowlark {

/// SnapshotListingRecord is how one node of a kept listing is laid out on disk: a fixed
/// header, then the path, name, type, permissions and link target. The layout is the
/// machine's own: an entry is read only where it was written, and its manifest names the
/// format.
namespace SnapshotListingRecord {

/// formatVersion changes whenever the layout of any file of an entry or its checksum changes.
inline constexpr int formatVersion = 4;

/// Damaged is thrown where a kept entry does not hold together.
struct Damaged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// append writes the node's record at the end of the bytes.
void append(std::string& bytes, const ResticNode& node);

/// decode is the node whose record starts at the offset; Damaged when the record runs past
/// the end of the bytes.
ResticNode decode(std::string_view bytes, std::uint64_t offset);

/// parentPath is the folder an entry's path lies in: "/a" for "/a/b", "/" for "/a".
std::string_view parentPath(std::string_view path);

/// pathHash is a stable 64-bit hash of a path (FNV-1a), the same in every process.
std::uint64_t pathHash(std::string_view path);

} // namespace SnapshotListingRecord

} // namespace stowlark
