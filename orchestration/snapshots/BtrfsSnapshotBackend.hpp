#pragma once

#include "orchestration/snapshots/SnapshotBackend.hpp"

namespace stowlark {

/// BtrfsSnapshotBackend snapshots one btrfs subvolume read-only into a snapshot folder on
/// the same file system, one subvolume per snapshot named by its date stamp; a snapshot is
/// read in place, since it has a device number of its own. The btrfs tool runs through the
/// system tool runner.
class BtrfsSnapshotBackend final : public SnapshotBackend {
public:
    static constexpr const char* defaultTool = "/usr/bin/btrfs";
    /// createTimeout and removeTimeout are the tool's time limits in seconds.
    static constexpr double createTimeout = 300;
    static constexpr double removeTimeout = 300;

    /// BtrfsSnapshotBackend stores the subvolume's root, the snapshot folder and the path of
    /// the btrfs tool; nothing is checked or created on disk.
    BtrfsSnapshotBackend(std::filesystem::path subvolumeRoot, std::filesystem::path snapshotFolder,
                         std::string tool = defaultTool);

    std::optional<std::string> unavailableReason() const override { return std::nullopt; }
    std::filesystem::path volume() const override { return subvolumeRoot_; }
    std::string toolName() const override { return "btrfs"; }
    /// list reads the snapshot folder: the entries named by a date stamp, in name order;
    /// a missing folder holds none. Throws std::filesystem::filesystem_error.
    std::vector<std::string> list() override;
    /// create runs "btrfs subvolume snapshot -r" of the subvolume's root into the snapshot
    /// folder under the current date stamp, creating the folder first.
    std::string create() override;
    /// makeVisible answers the snapshot's own folder; nothing needs mounting.
    std::filesystem::path makeVisible(const std::string& date) override;
    /// remove runs "btrfs subvolume delete" on the snapshot's folder.
    std::optional<std::string> remove(const std::string& date) override;

private:
    std::filesystem::path subvolumeRoot_;
    std::filesystem::path snapshotFolder_;
    std::string tool_;
};

} // namespace stowlark
