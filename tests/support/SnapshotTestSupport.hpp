#pragma once

#include "orchestration/snapshots/ConsistencyMode.hpp"
#include "orchestration/snapshots/SnapshotBackend.hpp"

#include <functional>
#include <mutex>
#include <set>

namespace stowlark::test {

/// snapshotOf is the snapshot of a snapshot answer; for any other answer the test fails,
/// naming its warning, and gets an empty snapshot.
MountedSnapshot snapshotOf(const ConsistencyMode& mode);

/// StubSnapshotBackend makes pretend snapshots and notes every step it is asked for.
/// create answers the next of 2025-03-14-093010, 2025-03-14-093011, …; the view is /proc,
/// a folder with a device of its own, so that the service's mount check passes.
class StubSnapshotBackend final : public SnapshotBackend {
public:
    std::optional<std::string> unavailableReason() const override { return std::nullopt; }
    std::filesystem::path volume() const override;
    std::string toolName() const override { return "stub"; }
    std::vector<std::string> list() override;
    /// create runs onCreate when set (which may block or throw), then makes a snapshot.
    std::string create() override;
    std::filesystem::path makeVisible(const std::string& date) override;
    /// remove refuses the dates in refusing with "Operation not permitted".
    std::optional<std::string> remove(const std::string& date) override;

    /// calls are the steps asked for so far: "list", "create", "makeVisible <date>",
    /// "remove <date>".
    std::vector<std::string> calls() const;
    /// existing are the snapshots there now, in creation order.
    std::vector<std::string> existing() const;

    void setVolume(std::filesystem::path volume);
    void setView(std::filesystem::path view);
    void setOnCreate(std::function<void()> onCreate);
    void setExisting(std::vector<std::string> dates);
    /// setNextDate makes the next creation answer this date.
    void setNextDate(std::string date);
    void setRefusing(std::set<std::string> dates);

private:
    void note(std::string call);

    mutable std::mutex lock_;
    std::filesystem::path volume_ = "/";
    std::filesystem::path view_ = "/proc";
    std::function<void()> onCreate_;
    std::vector<std::string> existing_;
    std::optional<std::string> nextDate_;
    std::set<std::string> refusing_;
    std::vector<std::string> calls_;
    int created_ = 0;
};

} // namespace stowlark::test
