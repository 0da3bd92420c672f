#pragma once

#include "orchestration/snapshots/MountedSnapshot.hpp"

#include <optional>
#include <string>
#include <variant>

namespace stowlark {

/// ConsistencyMode is how a backup reads its sources: through a local snapshot, or from
/// the live file system for a reason.
class ConsistencyMode {
public:
    struct Snapshot {
        MountedSnapshot snapshot;
        bool operator==(const Snapshot&) const = default;
    };
    struct LiveFilesystem {
        /// reason is a sentence fragment saying why there is no snapshot.
        std::string reason;
        /// snapshotPossible is false where this computer can take no local snapshot of the
        /// sources at all; true where one could be had and was not.
        bool snapshotPossible = true;
        bool operator==(const LiveFilesystem&) const = default;
    };

    static ConsistencyMode snapshot(MountedSnapshot snapshot) {
        return ConsistencyMode(Snapshot{std::move(snapshot)});
    }
    /// liveFilesystem is the live disk where a snapshot was possible: it failed, or the run
    /// asked for none.
    static ConsistencyMode liveFilesystem(std::string reason) {
        return ConsistencyMode(LiveFilesystem{std::move(reason), true});
    }
    /// noSnapshotPossible is the live disk where this computer can take no local snapshot
    /// of the sources (no btrfs, or no right to snapshot).
    static ConsistencyMode noSnapshotPossible(std::string reason) {
        return ConsistencyMode(LiveFilesystem{std::move(reason), false});
    }

    template <typename Case> bool is() const { return std::holds_alternative<Case>(value_); }
    template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }

    /// isConsistent is true when the backup reads through a snapshot.
    bool isConsistent() const { return is<Snapshot>(); }
    /// warning is nothing for a snapshot; for the live file system it is "Backed up from
    /// the live disk rather than a snapshot (<reason>). Files being written during the
    /// backup may be captured mid-change."
    std::optional<std::string> warning() const;
    /// snapshotWasPossible is false only where no local snapshot of the sources is possible:
    /// the live disk is then how every backup reads, and saying so is information rather than
    /// a warning.
    bool snapshotWasPossible() const {
        const auto* live = get_if<LiveFilesystem>();
        return live == nullptr || live->snapshotPossible;
    }

    bool operator==(const ConsistencyMode&) const = default;

private:
    explicit ConsistencyMode(std::variant<Snapshot, LiveFilesystem> value)
        : value_(std::move(value)) {}

    std::variant<Snapshot, LiveFilesystem> value_;
};

} // namespace stowlark
