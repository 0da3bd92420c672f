/*
 * Coordinates creation and removal of the shared snapshot across threads with one mutex, a busy
 * flag and a condition variable. Begin and end wait until no creation or removal runs, then either
 * join the active snapshot, reuse a failure that just happened, or take a Turn and do the slow
 * backend work with the lock released. The active snapshot counts its users, and the last end
 * removes it if this service made it or its ledger still holds it. A replacement backend waits
 * until nothing is in use.
 */
#include "orchestration/snapshots/SnapshotService.hpp"

#include "orchestration/snapshots/SnapshotDateStamp.hpp"
#include "platform/snapshots/FileSystemPlace.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace stowlark {

/// Turn is one creation's or removal's hold on the service, taken under the lock and
/// given back, with the waiting calls woken, when it goes away.
class SnapshotService::Turn {
public:
    Turn(SnapshotService& service, std::unique_lock<std::mutex>& lock)
        : service_(service), lock_(lock) {
        // Busy is set under the lock and the lock is then released, so the slow backend work
        // blocks no other thread, only makes it wait.
        service_.busy_ = true;
        lock_.unlock();
    }
    ~Turn() {
        // begin relocks before the Turn goes away, so the lock is taken here only when it is not
        // already held.
        if (!lock_.owns_lock()) {
            lock_.lock();
        }
        service_.busy_ = false;
        lock_.unlock();
        service_.idle_.notify_all();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    SnapshotService& service_;
    std::unique_lock<std::mutex>& lock_;
};

SnapshotService::SnapshotService(std::filesystem::path mountPoint, std::filesystem::path ledgerURL,
                                 std::shared_ptr<SnapshotBackend> backend,
                                 int maximumCreationAttempts, LogWarning logWarning, Pause pause,
                                 Waiting waiting)
    : mountPoint_(std::move(mountPoint)), ledgerURL_(std::move(ledgerURL)),
      backend_(std::move(backend)), maximumCreationAttempts_(maximumCreationAttempts),
      logWarning_(std::move(logWarning)), pause_(std::move(pause)), waiting_(std::move(waiting)) {
    if (maximumCreationAttempts_ < 1) {
        throw std::invalid_argument("a snapshot service needs at least one creation attempt");
    }
}

void SnapshotService::sleepFor(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

int SnapshotService::activeUserCount() const {
    std::lock_guard guard(lock_);
    return active_ ? active_->users : 0;
}

void SnapshotService::useBackend(std::shared_ptr<SnapshotBackend> backend, RefusedSources refused) {
    std::lock_guard guard(lock_);
    refused_ = std::move(refused);
    waitingBackend_ = std::move(backend);
    adoptWaitingBackend();
}

void SnapshotService::adoptWaitingBackend() {
    // The backend is swapped only when idle with no snapshot in use, so each snapshot is removed
    // by the backend that made it.
    if (waitingBackend_ && !busy_ && !active_) {
        backend_.store(std::move(waitingBackend_));
        waitingBackend_.reset();
    }
}

SnapshotService::ConsistencyMode SnapshotService::begin(const std::vector<std::string>& sources) {
    std::unique_lock lock(lock_);
    adoptWaitingBackend();
    if (const auto refusal = refused_.find(sources); refusal != refused_.end()) {
        return ConsistencyMode::noSnapshotPossible(refusal->second);
    }
    if (auto reason = backend()->unavailableReason()) {
        return ConsistencyMode::noSnapshotPossible(*reason);
    }
    // If the counter has moved after the wait below, a creation finished while this call waited.
    const auto arrival = creationsFinished_;
    if (busy_ && waiting_) {
        waiting_();
    }
    idle_.wait(lock, [this] { return !busy_; });
    if (active_) {
        ++active_->users;
        return ConsistencyMode::snapshot(active_->snapshot);
    }
    // Example: two calls arrive together and the first fails all its attempts. The second sees the
    // counter advanced and returns the same reason without trying again.
    if (creationsFinished_ != arrival && lastCreationFailure_) {
        // This call waited for a creation that failed: it shares that answer.
        return ConsistencyMode::liveFilesystem(*lastCreationFailure_);
    }
    // Creation runs alone, so no clean-up can remove a snapshot another call just made.
    Turn turn(*this, lock);
    reconcileOrphans();
    std::string reason;
    const auto created = createWithAttempts(reason);
    // The lock is retaken before shared state changes. The Turn, declared after the lock, goes
    // first at scope exit and clears busy while the lock is held.
    lock.lock();
    ++creationsFinished_;
    if (!created) {
        lastCreationFailure_ = reason;
        return ConsistencyMode::liveFilesystem(reason);
    }
    lastCreationFailure_.reset();
    // Starts at one user: this call.
    active_ = Active{created->snapshot, 1, created->createdHere};
    return ConsistencyMode::snapshot(created->snapshot);
}

std::optional<SnapshotService::Creation> SnapshotService::createWithAttempts(std::string& reason) {
    // Only the last failure's message is kept as the reason.
    for (int attempt = 1; attempt <= maximumCreationAttempts_; ++attempt) {
        try {
            return createSnapshot();
        } catch (const std::exception& error) {
            // The snapshot errors and the tool runner's describe themselves in what().
            reason = error.what();
        }
        if (attempt < maximumCreationAttempts_) {
            // Pauses grow by five seconds each time: with three attempts they are 5 and 10
            // seconds, with none after the last attempt.
            pause_(5.0 * attempt);
        }
    }
    return std::nullopt;
}

SnapshotService::Creation SnapshotService::createSnapshot() {
    // Listed first so a stamp already present can be told apart from one made now.
    const auto existing = backend()->list();
    const auto date = readSnapshotDate(backend()->create());
    // A snapshot that was there before is used but never removed: it is not ours.
    const bool createdHere = std::find(existing.begin(), existing.end(), date) == existing.end();
    if (createdHere) {
        // Recorded before the view is made, so a crash in between leaves a ledger entry for the
        // next clean-up.
        recordInLedger(date);
    }
    try {
        const auto view = backend()->makeVisible(date);
        // A view that is not on a device of its own is treated as a failed mount, whatever the
        // tool answered.
        if (!hasOwnDevice(view)) {
            throw SnapshotError::mountFailed(backend()->toolName() +
                                             " reported success but nothing is mounted");
        }
        return {MountedSnapshot{date, date, view, std::chrono::system_clock::now()}, createdHere};
    } catch (...) {
        if (createdHere) {
            removeSnapshot(date);
        }
        throw;
    }
}

void SnapshotService::end(const ConsistencyMode& mode) {
    // A live file system answer holds nothing, so it returns without waiting.
    const auto* used = mode.get_if<ConsistencyMode::Snapshot>();
    if (used == nullptr) {
        return;
    }
    const auto& snapshot = used->snapshot;
    std::unique_lock lock(lock_);
    // Waits out any creation or removal, so the active snapshot cannot change while it is checked.
    idle_.wait(lock, [this] { return !busy_; });
    bool createdHere = false;
    // With no matching active snapshot, createdHere stays false and only the ledger can allow
    // removal.
    if (active_ && active_->snapshot == snapshot) {
        if (active_->users > 1) {
            --active_->users;
            return;
        }
        createdHere = active_->createdHere;
        active_.reset();
    }
    // The Turn is taken even if nothing ends up removed, because the ledger is read and written
    // without the lock.
    Turn turn(*this, lock);
    // Only a snapshot of this service goes: the one it made, or one its ledger still holds
    // after an earlier removal was refused.
    const auto recorded = ledgerContents();
    if (createdHere ||
        std::find(recorded.begin(), recorded.end(), snapshot.date) != recorded.end()) {
        removeSnapshot(snapshot.date);
    }
}

void SnapshotService::removeSnapshot(const std::string& date) {
    if (const auto refusal = backend()->remove(date)) {
        // The ledger entry stays, so the clean-up before the next snapshot tries the removal
        // again.
        logRefusedRemoval(date, *refusal);
        return;
    }
    removeFromLedger(date);
}

void SnapshotService::logRefusedRemoval(const std::string& date, const std::string& why) const {
    // Without a warning sink, a refused removal is dropped silently and only the ledger remembers
    // it.
    if (logWarning_) {
        logWarning_("Could not remove the local snapshot " + date +
                    "; it will be tried again before the next snapshot: " + why);
    }
}

} // namespace stowlark
