#pragma once

#include "orchestration/snapshots/SnapshotBackend.hpp"

namespace stowlark {

/// NoSnapshotBackend stands where the sources' file system has no local snapshots: it
/// answers its reason at once and makes nothing.
class NoSnapshotBackend final : public SnapshotBackend {
public:
    /// noLocalSnapshots is the reason on a file system without snapshots (ext4).
    static constexpr const char* noLocalSnapshots =
        "this computer's file system has no local snapshots";
    /// severalFileSystems is the reason when the sources span file systems.
    static constexpr const char* severalFileSystems =
        "the folders being backed up lie on more than one file system";
    /// otherSubvolume is the reason when the sources could be snapshotted, but the snapshots
    /// are taken of another subvolume, where other folders being backed up lie.
    static constexpr const char* otherSubvolume =
        "Stowlark takes its local snapshots of another subvolume, where other folders being "
        "backed up lie";
    /// dataFolderElsewhere is the reason when the snapshot folder cannot lie beside them.
    static constexpr const char* dataFolderElsewhere =
        "Stowlark's data folder lies on a different file system from the folders being backed "
        "up";

    /// notPermitted is the reason when this user may not snapshot the sources' subvolume.
    static constexpr const char* notPermitted =
        "this user may not take and remove snapshots of the subvolume that holds the folders "
        "being backed up";

    explicit NoSnapshotBackend(std::string reason) : reason_(std::move(reason)) {}

    std::optional<std::string> unavailableReason() const override { return reason_; }
    std::filesystem::path volume() const override { return {}; }
    std::string toolName() const override { return "none"; }
    std::vector<std::string> list() override { return {}; }
    /// create fails with the reason.
    std::string create() override;
    /// makeVisible fails with the reason.
    std::filesystem::path makeVisible(const std::string& date) override;
    /// remove answers the reason: nothing here can remove a snapshot.
    std::optional<std::string> remove(const std::string&) override { return reason_; }

private:
    std::string reason_;
};

} // namespace stowlark
