#include "orchestration/control/BackupQueue.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <utility>

namespace stowlark {

/// Waiter is one blocked acquire, living on its caller's stack until it is admitted. It is
/// in at most one line at a time and leaves it when admitted, so it is woken exactly once.
struct BackupQueue::Waiter {
    bool admitted = false;
    std::condition_variable_any wake;

    // Called with the queue's lock held: the notification must come before the waiter can
    // return and take its condition variable with it.
    void admit() {
        admitted = true;
        wake.notify_one();
    }
};

BackupQueue::Ticket BackupQueue::Ticket::make(const RepositoryID& repository, std::string label) {
    return Ticket{Uuid::random(), repository, std::move(label), std::chrono::system_clock::now()};
}

BackupQueue::Turn::Turn(BackupQueue& queue, const RepositoryID& repository, std::string label)
    : queue_(queue), repository_(repository) {
    queue_.acquire(Ticket::make(repository, std::move(label)));
}

void BackupQueue::Turn::release() {
    if (held_) {
        held_ = false;
        queue_.release(repository_);
    }
}

BackupQueue::BackupQueue(std::int64_t globalConcurrencyLimit)
    : globalConcurrencyLimit_(std::max<std::int64_t>(globalConcurrencyLimit, 1)) {}

bool BackupQueue::isBusy(const RepositoryID& repository) const {
    std::lock_guard lock(mutex_);
    return runningRepositories_.contains(repository);
}

std::int64_t BackupQueue::activeCount() const {
    std::lock_guard lock(mutex_);
    return runningCount_;
}

std::vector<BackupQueue::Ticket> BackupQueue::queued() const {
    std::lock_guard lock(mutex_);
    return queued_;
}

void BackupQueue::acquire(const Ticket& ticket) {
    acquire(ticket, std::stop_token());
}

bool BackupQueue::acquire(const Ticket& ticket, std::stop_token stopToken) {
    std::unique_lock lock(mutex_);
    queued_.push_back(ticket);
    Waiter waiter;
    if (runningRepositories_.contains(ticket.repository)) {
        waitersByRepository_[ticket.repository].push_back(&waiter);
    } else {
        runningRepositories_.insert(ticket.repository);
        seekGlobalSlot(waiter);
    }
    waiter.wake.wait(lock, stopToken, [&] { return waiter.admitted; });
    std::erase_if(queued_, [&](const Ticket& listed) { return listed.id == ticket.id; });
    if (!waiter.admitted) {
        withdraw(waiter, ticket.repository);
    }
    return waiter.admitted;
}

bool BackupQueue::tryAcquire(const Ticket& ticket) {
    std::lock_guard lock(mutex_);
    if (runningRepositories_.contains(ticket.repository) ||
        runningCount_ >= globalConcurrencyLimit_ || !globalWaiters_.empty()) {
        return false;
    }
    runningRepositories_.insert(ticket.repository);
    ++runningCount_;
    return true;
}

bool BackupQueue::othersAreWaiting(const RepositoryID& repository) const {
    std::lock_guard lock(mutex_);
    return !globalWaiters_.empty() || waitersByRepository_.contains(repository);
}

void BackupQueue::release(const RepositoryID& repository) {
    std::lock_guard lock(mutex_);
    runningCount_ = std::max<std::int64_t>(runningCount_ - 1, 0);
    // The freed slot is counted for the run it goes to now, not when that run wakes up:
    // otherwise a run handed its destination, or a newcomer, could take it as well.
    if (!globalWaiters_.empty()) {
        Waiter* first = globalWaiters_.front();
        globalWaiters_.pop_front();
        ++runningCount_;
        first->admit();
    }
    handOnRepository(repository);
}

// handOnRepository passes a destination that its holder gives up to the next run in its
// line, or frees it. Called with the lock held.
void BackupQueue::handOnRepository(const RepositoryID& repository) {
    if (const auto line = waitersByRepository_.find(repository);
        line != waitersByRepository_.end() && !line->second.empty()) {
        Waiter* next = line->second.front();
        line->second.pop_front();
        if (line->second.empty()) {
            waitersByRepository_.erase(line);
        }
        // The destination passes straight to the next run in its line and stays taken.
        seekGlobalSlot(*next);
        return;
    }
    runningRepositories_.erase(repository);
    waitersByRepository_.erase(repository);
}

// withdraw takes a waiter that was never admitted out of the line it is in. One that held
// its destination while it waited for a slot hands the destination on. Called with the lock
// held.
void BackupQueue::withdraw(Waiter& waiter, const RepositoryID& repository) {
    if (const auto line = waitersByRepository_.find(repository);
        line != waitersByRepository_.end() && std::erase(line->second, &waiter) > 0) {
        if (line->second.empty()) {
            waitersByRepository_.erase(line);
        }
        return;
    }
    std::erase(globalWaiters_, &waiter);
    handOnRepository(repository);
}

// seekGlobalSlot admits a run that holds its destination when a slot is free, and otherwise
// puts it at the end of the line for slots. Called with the lock held.
void BackupQueue::seekGlobalSlot(Waiter& waiter) {
    if (runningCount_ < globalConcurrencyLimit_) {
        ++runningCount_;
        waiter.admit();
    } else {
        globalWaiters_.push_back(&waiter);
    }
}

} // namespace stowlark
