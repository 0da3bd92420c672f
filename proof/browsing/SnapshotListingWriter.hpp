#pragma once

#include <cstdint>
#include <filesystem>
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
    /// SnapshotListingWriter makes the folder and starts a new entry in it; an entry that
    /// was there stops being complete at once.
    explicit SnapshotListingWriter(std::filesystem::path folder);
    ~SnapshotListingWriter();
    SnapshotListingWriter(const SnapshotListingWriter&) = delete;
    SnapshotListingWriter& operator=(const SnapshotListingWriter&) = delete;

    /// add keeps one node, in restic's order.
    void add(const ResticNode& node);
    /// finish writes the folder index, each folder's entries in browsing order, and then the
    /// manifest with the entry's counts and the name of that order.
    void finish();

    /// nodeCount is the number of nodes kept so far.
    std::uint64_t nodeCount() const { return offsets_.size(); }

private:
    class OutputFile;

    void flush(bool force);
    /// orderFolders puts each folder's run of parents_ in browsing order and answers the
    /// name of that order.
    std::string orderFolders();

    const std::filesystem::path folder_;
    std::string nodeBytes_;
    std::string nameBytes_;
    std::uint64_t nodesWritten_ = 0;
    std::uint64_t namesWritten_ = 0;
    // One entry per node: the hash of its folder with the node's index, and its record's
    // offset.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> parents_;
    std::vector<std::uint64_t> offsets_;
    // What each node is ordered by within its folder: its name as restic gives it, ending at
    // nameEnds_[index], and whether it is a folder.
    std::string orderNames_;
    std::vector<std::uint64_t> nameEnds_;
    std::vector<bool> isDirectory_;
    int nodesFile_ = -1;
    int namesFile_ = -1;
};

} // namespace stowlark
