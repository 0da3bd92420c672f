// AppModel: the locks that runs left behind.
#include "app/model/AppModel.hpp"

#include "core/model/StowlarkError.hpp"
#include "engine/driver/ResticDriver.hpp"

#include <algorithm>

namespace stowlark {

void AppModel::followLockRefusal(const Repository& repository,
                                 const std::optional<std::string>& run) {
    const auto& id = repository.id;
    if (!run) {
        lockRefusalsRead_.erase(id);
        state_.staleLocks.erase(id);
        return;
    }
    if (const auto read = lockRefusalsRead_.find(id);
        read != lockRefusalsRead_.end() && read->second == *run) {
        return;
    }
    lockRefusalsRead_.insert_or_assign(id, *run);
    state_.staleLocks.erase(id);
    work_.run(
        [removal = staleLockRemoval_,
         repository](std::stop_token stopToken) -> std::optional<StaleLockRemoval::Lock> {
            try {
                for (auto& lock : removal->locks(repository, stopToken)) {
                    if (lock.stale) {
                        return lock;
                    }
                }
            } catch (...) {
                // Locks that cannot be read offer nothing to remove; the run's own failure
                // says what is wrong.
            }
            return std::nullopt;
        },
        [this, id, run = *run](const std::optional<StaleLockRemoval::Lock>& stale) {
            const auto read = lockRefusalsRead_.find(id);
            if (read == lockRefusalsRead_.end() || read->second != run) {
                return;
            }
            publish([&](AppModelState& state) {
                if (stale) {
                    state.staleLocks.insert_or_assign(id, *stale);
                } else {
                    state.staleLocks.erase(id);
                }
            });
        });
}

void AppModel::removeLocksOfInterruptedRuns(const std::vector<RunRecord>& interrupted) {
    for (const auto& run : interrupted) {
        const auto repository = std::ranges::find_if(state_.repositories, [&](const auto& each) {
            return each.id.description() == run.repositoryID;
        });
        if (repository != state_.repositories.end()) {
            locksOwed_.insert(repository->id);
        }
    }
    removeOwedLocks();
}

void AppModel::removeOwedLocks() {
    std::erase_if(locksOwed_, [&](const RepositoryID& id) {
        return std::ranges::none_of(state_.repositories,
                                    [&](const Repository& each) { return each.id == id; });
    });
    for (const auto& repository : state_.repositories) {
        const auto& id = repository.id;
        // A disk that is not there leaves an empty folder, or none, where restic would look; a
        // destination that holds an ended run's restic in a call does not answer this one either.
        if (quitting_ || !locksOwed_.contains(id) || owedRemovalsRunning_.contains(id) ||
            absentDiskSentence(repository) || driver_->isLeftRunning(repository.resticLocation())) {
            continue;
        }
        owedRemovalsRunning_.insert(id);
        // restic's own unlock removes only the locks it counts stale: a run started meanwhile
        // keeps its own, so the removal needs no turn in the run queue.
        work_.run(
            [removal = staleLockRemoval_, repository](std::stop_token stopToken) {
                try {
                    removal->removeStale(repository, stopToken);
                    return !stopToken.stop_requested();
                } catch (...) {
                    return false;
                }
            },
            [this, id](bool removed) {
                owedRemovalsRunning_.erase(id);
                if (removed) {
                    locksOwed_.erase(id);
                }
            });
    }
}

void AppModel::removeStaleLocks(const Repository& repository,
                                std::function<void(const LockRemovalResult&)> done) {
    work_.run(
        [removal = staleLockRemoval_, repository](std::stop_token stopToken) {
            LockRemovalResult result;
            try {
                result.outcome = removal->removeStale(repository, stopToken);
            } catch (const StowlarkError& error) {
                result.failure = error.plainEnglishMessage();
            } catch (const std::exception& error) {
                result.failure = error.what();
            }
            return result;
        },
        [this, id = repository.id, done = std::move(done)](const LockRemovalResult& result) {
            if (!result.failure) {
                // The refused run stays on record until the next one; its lock is gone, so the
                // schedule need not wait out the refusal before trying again.
                noteMended(id, Mender::lockRemoved);
                publish([&](AppModelState& state) { state.staleLocks.erase(id); });
            }
            done(result);
        });
}

} // namespace stowlark
