#include "orchestration/backup/BackupEngine.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/history/OpenRunGuard.hpp"
#include "core/model/Uuid.hpp"
#include "core/secrets/UnlockAllowance.hpp"
#include "core/system/Clock.hpp"
#include "orchestration/backup/BackupRunRecording.hpp"
#include "orchestration/control/BackupQueue.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <sys/random.h>

namespace stowlark {

namespace {

// randomFraction is a fraction from 0 to 1, both included: a random integer from 0 to 2^53
// from the system's secure source, times 2^-53.
double randomFraction() {
    constexpr std::uint64_t range = (std::uint64_t{1} << 53) + 1;
    // Draws at or above the last whole multiple of the range are drawn again, so that every
    // integer is as likely as every other.
    constexpr std::uint64_t limit = UINT64_MAX - UINT64_MAX % range;
    std::uint64_t drawn = UINT64_MAX;
    while (drawn >= limit) {
        if (::getrandom(&drawn, sizeof drawn, 0) != static_cast<ssize_t>(sizeof drawn)) {
            drawn = UINT64_MAX;
        }
    }
    return std::ldexp(static_cast<double>(drawn % range), -53);
}

// pauseFor waits the given seconds, or less when a stop is requested; true when the whole
// pause passed.
bool pauseFor(double seconds, const std::stop_token& stopToken) {
    const auto nanoseconds = static_cast<std::uint64_t>(seconds * 1e9);
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stopToken, std::chrono::nanoseconds(nanoseconds), [] { return false; });
    return !stopToken.stop_requested();
}

// OnExit runs its function when it goes away, however the scope is left.
struct OnExit {
    std::function<void()> run;
    ~OnExit() { run(); }
};

} // namespace

BackupEngine::BackupEngine(
    std::shared_ptr<ResticDriver> driver, std::shared_ptr<const RepositoryResolver> resolver,
    std::shared_ptr<HistoryStore> history, std::shared_ptr<BackupQueue> queue,
    std::shared_ptr<SnapshotService> snapshots, StaleLockDetector lockDetector,
    std::shared_ptr<const ClockProviding> clock, RetryPolicy retryPolicy, std::string hostname)
    : driver_(std::move(driver)), resolver_(std::move(resolver)), history_(std::move(history)),
      queue_(std::move(queue)), snapshots_(std::move(snapshots)),
      lockDetector_(std::move(lockDetector)), leftoverLocks_(driver_, history_, lockDetector_),
      clock_(std::move(clock)), retryPolicy_(retryPolicy), hostname_(std::move(hostname)) {}

BackupRunReport BackupEngine::backUp(const SourceSet& sourceSet, const Repository& repository,
                                     bool useSnapshot, ProgressCallback onProgress,
                                     std::stop_token stopToken) {
    // 1. The run starts when it is asked for, before its wait.
    Attempt attempt{sourceSet,
                    repository,
                    useSnapshot,
                    clock_->now(),
                    std::move(onProgress),
                    1,
                    Uuid::random().uuidString()};
    // Named variables, not a structured binding: the exit handler below captures the key,
    // and clang before 16 cannot capture a binding in a lambda.
    const auto registered = registerRun(repository.id);
    const std::uint64_t key = registered.first;
    const std::stop_source& runStop = registered.second;
    // 2. Its turn. Stopped while it waits, by cancel or by the caller, it withdraws.
    bool admitted = false;
    {
        std::stop_source waitStop;
        const std::stop_callback callerStopped(stopToken, [&] { waitStop.request_stop(); });
        const std::stop_callback runStopped(runStop.get_token(), [&] { waitStop.request_stop(); });
        admitted = queue_->acquire(BackupQueue::Ticket::make(repository.id, sourceSet.name),
                                   waitStop.get_token());
    }
    // 3. and 4. A run stopped by the time it was admitted gives its turn back unused.
    if (!admitted || runStop.stop_requested() || stopToken.stop_requested()) {
        if (admitted) {
            queue_->release(repository.id);
        }
        unregisterRun(key);
        return finishReport(canceledReport(attempt, 0), attempt);
    }
    // 5. and 6. From here on only cancel stops the run. Its entry goes and its turn is given
    // back after its report has been recorded, however it ends.
    const OnExit finished{[&] {
        unregisterRun(key);
        queue_->release(repository.id);
    }};
    // On record as open from here, so that a run the program does not live to end is known
    // at its next start; its report takes the open row's place.
    const OpenRunGuard open(*history_, attempt.runID, repository.id.description(),
                            sourceSet.id.description(), RunKind::backup, attempt.startedAt);
    return runAttempts(std::move(attempt), runStop.get_token());
}

void BackupEngine::cancel(const RepositoryID& repository) {
    std::lock_guard lock(lock_);
    for (auto& [key, run] : runs_) {
        if (run.repository == repository) {
            run.stop.request_stop();
        }
    }
}

std::pair<std::uint64_t, std::stop_source>
BackupEngine::registerRun(const RepositoryID& repository) {
    std::lock_guard lock(lock_);
    const auto key = nextKey_++;
    const auto& run = runs_.emplace(key, RegisteredRun{repository, {}}).first->second;
    return {key, run.stop};
}

void BackupEngine::unregisterRun(std::uint64_t key) {
    std::lock_guard lock(lock_);
    runs_.erase(key);
}

BackupRunReport BackupEngine::runAttempts(Attempt attempt, std::stop_token stopToken) {
    // The run may ask to unlock the keyring once, whatever the number of its attempts.
    auto allowance = UnlockAllowance::once();
    for (;;) {
        auto report = runAttempt(attempt, allowance, stopToken);
        // A run stopped meanwhile is canceled, even when its attempt got through.
        if (stopToken.stop_requested()) {
            return finishReport(canceledReport(attempt, attempt.number), attempt);
        }
        if (!report.error) {
            return finishReport(std::move(report), attempt);
        }
        const auto verdict = retryPolicy_.verdict(*report.error, attempt.number, randomFraction());
        const auto* retry = verdict.get_if<RetryPolicy::Verdict::Retry>();
        if (retry == nullptr) {
            return finishReport(std::move(report), attempt);
        }
        history_->log(LogLevel::warning, "backup",
                      fmt::format("Backup of “{}”: attempt {} failed ({}); retrying in {}s",
                                  attempt.repository.name, attempt.number, report.error->code(),
                                  static_cast<std::int64_t>(std::trunc(retry->after))),
                      attempt.repository.id);
        if (!pauseFor(retry->after, stopToken)) {
            return finishReport(canceledReport(attempt, attempt.number), attempt);
        }
        ++attempt.number;
    }
}

BackupRunReport BackupEngine::finishReport(BackupRunReport report, const Attempt& attempt) {
    recordBackupRun(*history_, report, attempt.repository.name, attempt.runID);
    return report;
}

BackupRunReport
BackupEngine::failureReport(const Attempt& attempt, RunOutcome outcome, StowlarkError error,
                            std::int64_t attempts, const std::optional<ConsistencyMode>& mode,
                            std::optional<StaleLockDetector::Assessment> lock) const {
    BackupRunReport report;
    report.repositoryID = attempt.repository.id;
    report.sourceSetID = attempt.sourceSet.id;
    report.outcome = outcome;
    report.startedAt = attempt.startedAt;
    report.finishedAt = clock_->now();
    report.usedSnapshot = mode && mode->isConsistent();
    report.consistencyWarning = mode ? mode->warning() : std::nullopt;
    report.snapshotWasPossible = !mode || mode->snapshotWasPossible();
    report.error = std::move(error);
    report.attempts = attempts;
    report.lockAssessment = std::move(lock);
    return report;
}

BackupRunReport BackupEngine::canceledReport(const Attempt& attempt, std::int64_t attempts) const {
    return failureReport(attempt, RunOutcome::canceled, StowlarkError::canceled(), attempts);
}

} // namespace stowlark
