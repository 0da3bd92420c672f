/*
 * A scriptable fake snapshot backend for tests, plus snapshotOf, which unwraps a ConsistencyMode.
 * Each stub call first records itself for calls(), then answers from state that the setters
 * prepare. One mutex guards all of that state, so tests may drive the stub from several threads.
 */
#include "tests/support/SnapshotTestSupport.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace stowlark::test {

MountedSnapshot snapshotOf(const ConsistencyMode& mode) {
    const auto* used = mode.get_if<ConsistencyMode::Snapshot>();
    if (used == nullptr) {
        // After recording the failure it returns an empty MountedSnapshot.
        ADD_FAILURE() << "no snapshot: " << mode.warning().value_or("");
        return {};
    }
    return used->snapshot;
}

std::filesystem::path StubSnapshotBackend::volume() const {
    std::lock_guard guard(lock_);
    return volume_;
}

std::vector<std::string> StubSnapshotBackend::list() {
    note("list");
    return existing();
}

std::string StubSnapshotBackend::create() {
    note("create");
    // The callback is copied under the lock and called without holding it, so it can call back
    // into the stub.
    std::function<void()> onCreate;
    {
        std::lock_guard guard(lock_);
        onCreate = onCreate_;
    }
    if (onCreate) {
        onCreate();
    }
    std::lock_guard guard(lock_);
    // value_or evaluates its argument every time, so created_ advances even when nextDate_ is
    // used; the default date is the fixed prefix plus two digits of 10 + created_, which gives 10,
    // then 11.
    auto date = nextDate_.value_or(fmt::format("2025-03-14-0930{:02}", 10 + created_++));
    nextDate_.reset();
    // A date that already exists is returned again but not added a second time.
    if (std::find(existing_.begin(), existing_.end(), date) == existing_.end()) {
        existing_.push_back(date);
    }
    return date;
}

std::filesystem::path StubSnapshotBackend::makeVisible(const std::string& date) {
    note("makeVisible " + date);
    std::lock_guard guard(lock_);
    return view_;
}

std::optional<std::string> StubSnapshotBackend::remove(const std::string& date) {
    note("remove " + date);
    std::lock_guard guard(lock_);
    // A refused date stays in existing_ and its message is returned.
    if (refusing_.count(date) != 0) {
        return "Operation not permitted";
    }
    // Removing a date that does not exist still counts as success.
    existing_.erase(std::remove(existing_.begin(), existing_.end(), date), existing_.end());
    return std::nullopt;
}

std::vector<std::string> StubSnapshotBackend::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

std::vector<std::string> StubSnapshotBackend::existing() const {
    std::lock_guard guard(lock_);
    return existing_;
}

void StubSnapshotBackend::setVolume(std::filesystem::path volume) {
    std::lock_guard guard(lock_);
    volume_ = std::move(volume);
}

void StubSnapshotBackend::setView(std::filesystem::path view) {
    std::lock_guard guard(lock_);
    view_ = std::move(view);
}

void StubSnapshotBackend::setOnCreate(std::function<void()> onCreate) {
    std::lock_guard guard(lock_);
    onCreate_ = std::move(onCreate);
}

void StubSnapshotBackend::setExisting(std::vector<std::string> dates) {
    std::lock_guard guard(lock_);
    existing_ = std::move(dates);
}

void StubSnapshotBackend::setNextDate(std::string date) {
    std::lock_guard guard(lock_);
    nextDate_ = std::move(date);
}

void StubSnapshotBackend::setRefusing(std::set<std::string> dates) {
    std::lock_guard guard(lock_);
    refusing_ = std::move(dates);
}

void StubSnapshotBackend::note(std::string call) {
    std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
}

} // namespace stowlark::test
