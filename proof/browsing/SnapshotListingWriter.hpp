#pragma once

#include "proof/browsing/SnapshotListingOwner.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace stowlark {

struct ResticNode;

/// SnapshotListingWriter keeps a snapshot's whole listing on disk as restic streams it, in
/// a folder of its own (0700, files 0600). The entry becomes complete only when finish()
/// writes its manifest, last; a writer that goes without finishing leaves a partial entry,
/// which never opens.
class SnapshotListingWriter {
public:
    /// SnapshotListingWriter makes the folder and starts a new entry of the owner's listing in
    /// it; an entry that was there stops being complete at once.
    SnapshotListingWriter(std::filesystem::path folder, SnapshotListingOwner owner);
    ~SnapshotListingWriter();
    SnapshotListingWriter(const SnapshotListingWriter&) = delete;
    SnapshotListingWriter& operator=(const SnapshotListingWriter&) = delete;

    /// add keeps one node, in restic's order.
    void add(const ResticNode& node);
    /// finish writes the folder index, each folder's entries in browsing order, and then the
    /// manifest with the entry's owner, its counts, the name of that order and each file's
    /// checksum, and the checksum of all that.
    void finish();

    /// nodeCount is the number of nodes kept so far.
    std::uint64_t nodeCount() const { return offsets_.size(); }

private:
    class OutputFile;

    /// orderFolders puts each folder's run of parents_ in browsing order, turns its positions
    /// into record offsets, and answers the name of that order.
    std::string orderFolders(std::string_view order);

    const std::filesystem::path folder_;
    const SnapshotListingOwner owner_;
    std::unique_ptr<OutputFile> nodes_;
    std::unique_ptr<OutputFile> names_;
    // What each node is ordered by within its folder, read back once at the end: its record's
    // offset, whether it is a folder, and its name as restic gives it.
    std::unique_ptr<OutputFile> order_;
    // One entry per node: the hash of its folder with the position of its order record.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> parents_;
    std::vector<std::uint64_t> offsets_;
};

} // namespace stowlark
