#pragma once

namespace stowlark::SnapshotListingFiles {

// The files of one kept listing, in its folder. The manifest is written last: without it the
// entry is partial.
inline constexpr const char* nodes = "nodes";
inline constexpr const char* names = "names";
inline constexpr const char* parents = "parents";
inline constexpr const char* offsets = "offsets";
inline constexpr const char* manifest = "manifest";
// Only while the entry is written: what its folders are ordered by.
inline constexpr const char* order = "order";

// The manifest's member that gives each file's checksum, named for the checksum's function.
inline constexpr const char* checksumsKey = "xxh3_128";
// The manifest's member that gives the checksum of all its other members.
inline constexpr const char* manifestChecksumKey = "check";

} // namespace stowlark::SnapshotListingFiles
