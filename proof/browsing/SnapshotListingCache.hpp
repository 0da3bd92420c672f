#pragma once

#include "core/model/Identifiers.hpp"
#include "core/system/Atomic.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace stowlark {

class HistoryStore;
class SnapshotListing;
class SnapshotListingWriter;

/// SnapshotListingCache is where whole snapshot listings are kept between runs: one folder
/// per destination and snapshot under its root (folders 0700, files 0600). Entries of
/// snapshots that no longer exist are dropped when the snapshots are next listed, and the
/// total is held under a capacity, the entries used longest ago going first. Each entry's
/// files are checked against their checksums the first time this cache opens it; an entry
/// found damaged, or naming another destination or version than the folder it lies in, is
/// dropped, so that it is read again, and the Log says so once.
class SnapshotListingCache {
public:
    /// defaultCapacityBytes is 1 GB.
    static constexpr std::uint64_t defaultCapacityBytes = 1'000'000'000;

    explicit SnapshotListingCache(std::filesystem::path root,
                                  std::uint64_t capacityBytes = defaultCapacityBytes,
                                  std::shared_ptr<HistoryStore> history = nullptr);

    /// entryFolder is the folder of one snapshot's entry; empty for a snapshot identifier
    /// that is not restic's hexadecimal text, which is never kept.
    std::filesystem::path entryFolder(const RepositoryID& repository,
                                      const std::string& snapshot) const;
    /// open is the snapshot's complete and whole entry, marked as used now, or nothing; an
    /// entry found damaged is dropped.
    std::unique_ptr<SnapshotListing> open(const RepositoryID& repository,
                                          const std::string& snapshot) const;
    /// dropDamaged drops the snapshot's entry, found damaged for the reason given, and logs
    /// it unless this entry's damage was logged already.
    void dropDamaged(const RepositoryID& repository, const std::string& snapshot,
                     std::string_view reason) const;
    /// beginWriting starts the snapshot's entry anew; nothing for an identifier never kept.
    std::unique_ptr<SnapshotListingWriter> beginWriting(const RepositoryID& repository,
                                                        const std::string& snapshot) const;
    /// remove drops the snapshot's entry, complete or not.
    void remove(const RepositoryID& repository, const std::string& snapshot) const;
    /// keepOnly drops the destination's entries of every snapshot not listed.
    void keepOnly(const RepositoryID& repository, const std::vector<std::string>& snapshots) const;
    /// trimToCapacity drops entries, those used longest ago first, until the total fits.
    void trimToCapacity() const;

    const std::filesystem::path& root() const { return root_; }

private:
    const std::filesystem::path root_;
    const std::uint64_t capacityBytes_;
    const std::shared_ptr<HistoryStore> history_;
    mutable Atomic<std::set<std::string>> verified_;
    // The entry folders whose damage is logged, until each is written anew.
    mutable Atomic<std::set<std::filesystem::path>> damageLogged_;
};

} // namespace stowlark
