#pragma once

#include "core/system/Atomic.hpp"
#include "engine/output/ResticNode.hpp"
#include "proof/browsing/SnapshotListingOwner.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

class GuardedMapping;

/// SnapshotListing is one snapshot's whole tree as kept on disk by SnapshotListingWriter:
/// folder contents and name searches are answered from it without running restic. Only a
/// complete entry opens; an entry or a record that does not hold together, or files cut
/// short while in use, throw SnapshotListingRecord::Damaged. Its functions may be called from
/// several threads at once.
class SnapshotListing {
public:
    /// VerifiedEntries remembers the entries whose checksums were found right, each as it was
    /// then (its manifest and its files' identities), so that each is read whole once.
    using VerifiedEntries = Atomic<std::set<std::string>>;

    /// manifestSizeLimit bounds what is read of a manifest, a few hundred bytes when whole.
    static constexpr std::uintmax_t manifestSizeLimit = 65536;

    /// open maps the owner's complete entry in the folder, after checking each file against
    /// the checksum its manifest gives unless `verified` holds the entry as it is now. Nothing
    /// comes back when there is no complete entry or it is of another format; Damaged when
    /// the entry does not hold together: a manifest or a file that cannot be read, is not a
    /// regular file or has another size or checksum than the manifest gives, or a manifest
    /// that differs from its own checksum or names another owner.
    static std::unique_ptr<SnapshotListing> open(const std::filesystem::path& folder,
                                                 const SnapshotListingOwner& owner,
                                                 VerifiedEntries* verified = nullptr);
    /// manifestChecksum is the checksum of every member of the manifest but the one that
    /// holds it, as nlohmann::json writes them: its keys sorted, no spaces.
    static std::string manifestChecksum(nlohmann::json manifest);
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
    struct ParentEntry;

    /// record is the node whose record starts at the offset.
    ResticNode record(std::uint64_t offset) const;
    /// throwIfCut throws Damaged once a file of the entry was cut short while in use.
    void throwIfCut() const;

    /// folderRun is the run of the folder index whose folder hash is the path's.
    std::pair<const ParentEntry*, const ParentEntry*> folderRun(std::string_view path) const;

    SnapshotListing() = default;

    std::unique_ptr<GuardedMapping> nodes_;
    std::unique_ptr<GuardedMapping> names_;
    std::unique_ptr<GuardedMapping> parents_;
    std::unique_ptr<GuardedMapping> offsets_;
    std::uint64_t nodeCount_ = 0;
    std::string orderName_;
};

} // namespace stowlark
