/*
 * Lists a repository's restic locks with a stale flag and removes the stale ones through restic's
 * unlock without removeAll. locks resolves the repository, reads its locks through the driver,
 * dates each against the clock, judges it with LockInfo's rules and sorts them. removeStale reads
 * the locks, unlocks, reads them again and compares the two lists, then logs each removal to the
 * history.
 */
#include "orchestration/control/StaleLockRemoval.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/model/Repository.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "engine/driver/ResticDriver.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace stowlark {

StaleLockRemoval::StaleLockRemoval(std::shared_ptr<ResticDriver> driver,
                                   std::shared_ptr<const RepositoryResolver> resolver,
                                   std::shared_ptr<HistoryStore> history,
                                   std::shared_ptr<const ClockProviding> clock,
                                   std::string localHostname,
                                   StaleLockDetector::ProcessProbe isProcessAlive)
    : driver_(std::move(driver)), resolver_(std::move(resolver)), history_(std::move(history)),
      clock_(std::move(clock)), localHostname_(std::move(localHostname)),
      isProcessAlive_(std::move(isProcessAlive)) {}

bool StaleLockRemoval::isStale(const std::optional<std::string>& hostname,
                               std::optional<std::int64_t> processID, double age) const {
    // Combines two LockInfo judgements: whether the lock belongs to an ended process of this
    // computer, and how old it is.
    return LockInfo::isStale(
        LockInfo::heldByEndedProcess(hostname, processID, localHostname_, isProcessAlive_), age);
}

std::vector<StaleLockRemoval::Lock> StaleLockRemoval::locks(const Repository& repository,
                                                            std::stop_token stopToken) const {
    const auto reference = resolver_->reference(repository, stopToken);
    const auto now = clock_->now();
    std::vector<Lock> found;
    for (const auto& lock : driver_->locks(reference, stopToken)) {
        // A lock dated ahead of this computer's clock is not stale by its age, as restic
        // judges it.
        const double age = std::max(secondsBetween(lock.time, now), 0.0);
        found.push_back({lock.hostname, lock.processID, lock.time,
                         isStale(lock.hostname, lock.processID, age)});
    }
    // Ascending by renewal time, so the lock unrenewed the longest comes first; the stable sort
    // keeps the driver's order among equal times.
    std::ranges::stable_sort(found, std::ranges::less{}, &Lock::renewedAt);
    return found;
}

StaleLockRemoval::Outcome StaleLockRemoval::removeStale(const Repository& repository,
                                                        std::stop_token stopToken) const {
    // The locks are read before the unlock so that afterwards the two lists can show what went.
    const auto before = locks(repository, stopToken);
    // Without removeAll restic removes only the locks it judges stale itself.
    driver_->unlock(resolver_->reference(repository, stopToken), false, stopToken);
    Outcome outcome;
    outcome.remaining = locks(repository, stopToken);
    for (const auto& lock : before) {
        // A lock counts as still there when any remaining lock has the same host and process
        // identifier; renewal time is not compared.
        const bool left = std::ranges::any_of(outcome.remaining, [&](const Lock& remaining) {
            return remaining.hostname == lock.hostname && remaining.processID == lock.processID;
        });
        // A lock that was not stale but vanished anyway, say because its holder released it, is
        // not reported as removed.
        if (!left && lock.stale) {
            outcome.removed.push_back(lock);
        }
    }
    for (const auto& lock : outcome.removed) {
        history_->log(LogLevel::warning, "destinations",
                      fmt::format("Removed the lock that {} left on “{}”.",
                                  lock.hostname ? fmt::format("“{}”", *lock.hostname)
                                                : std::string("another computer"),
                                  repository.name),
                      repository.id);
    }
    return outcome;
}

} // namespace stowlark
