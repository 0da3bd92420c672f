#pragma once

#include "core/model/Identifiers.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/model/Uuid.hpp"
#include "core/system/Date.hpp"

#include <cstdint>
#include <deque>
#include <mutex>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace stowlark {

/// BackupQueue is the one gate through which backups, checks and drills pass: at most one run
/// per destination and at most globalConcurrencyLimit runs in all, admitted first come, first
/// served. Its waits block the calling thread, so it is called from worker threads; it must
/// outlive every caller that waits in it.
class BackupQueue {
public:
    /// Ticket is a request for a turn as people see it while it waits.
    struct Ticket {
        Uuid id;
        RepositoryID repository;
        /// label says what the run is: a source set's name, a check's name, "Restore drill".
        std::string label;
        /// enqueuedAt is the system's time when the ticket was made, not an injected clock's.
        Date enqueuedAt;

        /// make is a ticket with a new random identifier, made now.
        static Ticket make(const RepositoryID& repository, std::string label);

        bool operator==(const Ticket&) const = default;
    };

    /// Turn holds one admitted run's turn and gives it back when it goes away, so that every
    /// admission is released exactly once, however the run ends.
    class Turn {
    public:
        /// Turn waits under a new ticket until the destination and a global slot are free.
        Turn(BackupQueue& queue, const RepositoryID& repository, std::string label);
        ~Turn() { release(); }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        /// release gives the turn back now; later calls do nothing.
        void release();

    private:
        BackupQueue& queue_;
        RepositoryID repository_;
        bool held_ = true;
    };

    /// BackupQueue admits at most the given number of runs at once; below 1 counts as 1.
    explicit BackupQueue(std::int64_t globalConcurrencyLimit);
    BackupQueue(const BackupQueue&) = delete;
    BackupQueue& operator=(const BackupQueue&) = delete;

    /// run waits for the destination's turn, runs the operation and gives the turn back,
    /// returning what the operation returns or passing its exception on. Waiting cannot be
    /// cancelled: when the stop token has been triggered by the time the run is admitted, the
    /// turn is given back at once and StowlarkError::canceled() is thrown instead.
    template <typename Operation>
    auto run(const RepositoryID& repository, std::string label, Operation&& operation,
             std::stop_token stopToken = {}) {
        Turn turn(*this, repository, std::move(label));
        if (stopToken.stop_requested()) {
            throw StowlarkError::canceled();
        }
        return std::forward<Operation>(operation)();
    }

    /// isBusy is whether a run holds the destination, admitted or waiting for a global slot.
    bool isBusy(const RepositoryID& repository) const;
    /// activeCount is the number of runs that hold a global slot; never above the limit.
    std::int64_t activeCount() const;
    /// queued is the tickets of the runs that wait for their turn, in order of arrival.
    std::vector<Ticket> queued() const;
    /// globalConcurrencyLimit is the most runs admitted at once.
    std::int64_t globalConcurrencyLimit() const { return globalConcurrencyLimit_; }

    /// acquire lists the ticket in queued and blocks until the caller holds the ticket's
    /// destination and a global slot; the ticket leaves the list in the step that admits it.
    /// Every acquire must be matched by exactly one release; Turn does both.
    void acquire(const Ticket& ticket);
    /// acquire waits as above unless a stop is requested first: then the ticket is withdrawn,
    /// its place in both lines given up, and false returned; nothing is to be released.
    bool acquire(const Ticket& ticket, std::stop_token stopToken);
    /// tryAcquire admits the ticket at once when nothing holds or waits for its destination
    /// and a global slot is free, and never waits; it answers whether it admitted it. It is
    /// for work that must never hold up a run, which gives way when othersAreWaiting.
    bool tryAcquire(const Ticket& ticket);
    /// othersAreWaiting is whether a run waits that the holder of the destination's turn
    /// holds up: one in the destination's line, or one waiting for a global slot.
    bool othersAreWaiting(const RepositoryID& repository) const;
    /// release gives back the global slot and the destination of one admitted run. The freed
    /// slot goes to the first run waiting for a slot and the destination to the next run in
    /// its line, both decided here, so no later arrival can slip in between.
    void release(const RepositoryID& repository);

private:
    struct Waiter;

    void seekGlobalSlot(Waiter& waiter);
    void handOnRepository(const RepositoryID& repository);
    void withdraw(Waiter& waiter, const RepositoryID& repository);

    const std::int64_t globalConcurrencyLimit_;
    mutable std::mutex mutex_;
    // Destinations whose turn is taken: by an admitted run or by one waiting for a slot.
    std::unordered_set<RepositoryID> runningRepositories_;
    // Runs waiting for a taken destination, oldest first; an entry only while not empty.
    std::unordered_map<RepositoryID, std::deque<Waiter*>> waitersByRepository_;
    // Runs that hold their destination and wait for a global slot, oldest first.
    std::deque<Waiter*> globalWaiters_;
    // Runs holding a global slot, reserved waiters included; never below 0.
    std::int64_t runningCount_ = 0;
    std::vector<Ticket> queued_;
};

} // namespace stowlark
