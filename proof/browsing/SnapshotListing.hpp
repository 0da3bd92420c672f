#pragma once

#include "engine/output/ResticNode.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// SnapshotListing is one snapshot's whole tree as kept on disk by SnapshotListingWriter:
/// folder contents and name searches are answered from it without running restic. Only a
/// complete entry opens; a record that does not hold together throws
/// SnapshotListingRecord::Damaged. Its functions may be called from several threads at once.
class SnapshotListing {
public:
    /// open maps the complete entry in the folder; nothing comes back when it is missing,
    /// partial, of another format, or its files do not have the sizes its manifest gives.
    static std::unique_ptr<SnapshotListing> open(const std::filesystem::path& folder);
    ~SnapshotListing();
    SnapshotListing(const SnapshotListing&) = delete;
    SnapshotListing& operator=(const SnapshotListing&) = delete;

    /// nodeCount is the number of entries of the snapshot.
    std::uint64_t nodeCount() const { return nodeCount_; }
    /// orderName names the order children answers in, as BrowsingOrder names it.
    const std::string& orderName() const { return orderName_; }
    /// children is the nodes directly inside the folder with exactly this path, in the order
    /// orderName names.
    std::vector<ResticNode> children(std::string_view path) const;
    /// eachChild hands over the nodes children answers, one at a time, so that a large folder
    /// is never held twice.
    void eachChild(std::string_view path, const std::function<void(ResticNode)>& onChild) const;
    /// childCountAtMost bounds the number of nodes eachChild hands over, so that what holds
    /// them can be sized once.
    std::size_t childCountAtMost(std::string_view path) const;
    /// node is the entry with exactly this path, if the snapshot has one.
    std::optional<ResticNode> node(std::string_view path) const;
    /// search hands over, in restic's order, each node whose lowered name holds the lowered
    /// needle, until onMatch answers false.
    void search(std::string_view needle, const std::function<bool(ResticNode)>& onMatch) const;

private:
    class Mapping;
    struct ParentEntry;

    /// folderRun is the run of the folder index whose folder hash is the path's.
    std::pair<const ParentEntry*, const ParentEntry*> folderRun(std::string_view path) const;

    SnapshotListing() = default;

    std::unique_ptr<Mapping> nodes_;
    std::unique_ptr<Mapping> names_;
    std::unique_ptr<Mapping> parents_;
    std::unique_ptr<Mapping> offsets_;
    std::uint64_t nodeCount_ = 0;
    std::string orderName_;
};

} // namespace stowlark
