#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// SnapshotBackend makes, shows and removes the local snapshots of one volume with the
/// computer's own tools; the snapshot service keeps the bookkeeping around these four
/// steps. A snapshot is named by its date stamp.
class SnapshotBackend {
public:
    virtual ~SnapshotBackend() = default;

    /// unavailableReason says, as a sentence fragment, why this computer can make no local
    /// snapshot of the sources; nothing when it can.
    virtual std::optional<std::string> unavailableReason() const = 0;

    /// volume is the root of what a snapshot holds: a live path below it lies at the same
    /// place below the snapshot's view. Empty when no snapshot can be made.
    virtual std::filesystem::path volume() const = 0;

    /// toolName names the tool that makes the snapshots, for messages.
    virtual std::string toolName() const = 0;

    /// list answers the date stamps of the local snapshots that exist now. Throws when the
    /// snapshots cannot be listed.
    virtual std::vector<std::string> list() = 0;

    /// create makes a read-only snapshot of the volume and answers its date stamp; the
    /// service refuses an answer in which no date stamp can be read. Throws SnapshotError or
    /// the tool runner's error.
    virtual std::string create() = 0;

    /// makeVisible answers the folder through which the snapshot is read, making it
    /// visible there first where the backend must. Throws SnapshotError or the tool
    /// runner's error.
    virtual std::filesystem::path makeVisible(const std::string& date) = 0;

    /// remove deletes the snapshot; nothing once it is gone (also when it already was),
    /// else why it is still there. Never throws.
    virtual std::optional<std::string> remove(const std::string& date) = 0;
};

} // namespace stowlark
