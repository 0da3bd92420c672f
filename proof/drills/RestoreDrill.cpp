#include "proof/drills/RestoreDrill.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/model/Uuid.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "core/system/PrivateFolders.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "orchestration/backup/BackupEngine.hpp"
#include "orchestration/control/BackupQueue.hpp"
#include "orchestration/control/LeftoverLockRemoval.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>

namespace stowlark {

namespace {

namespace fs = std::filesystem;

constexpr const char* noSnapshotsDetail = "There are no snapshots to test yet.";
constexpr const char* noEligibleFileDetail =
    "The latest snapshot contains no files small enough to test.";
constexpr const char* nothingComparedDetail = "None of the files chosen for this test still "
                                              "exist on this computer, so nothing could be "
                                              "compared.";

// failureMessage is the sentence of a failure; anything but the error type counts as a
// failed restic run with its own description.
std::string failureMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const StowlarkError& error) {
        return error.plainEnglishMessage();
    } catch (const std::exception& error) {
        return StowlarkError::resticFailed(-1, error.what()).plainEnglishMessage();
    } catch (...) {
        return StowlarkError::resticFailed(-1, "unknown error").plainEnglishMessage();
    }
}

// isStop is whether the failure is a stop request, which is no failure of the destination.
bool isStop(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const StowlarkError& error) {
        return error.is<StowlarkError::Canceled>();
    } catch (...) {
        return false;
    }
}

// writeQuietly writes one history row; a failed write changes no drill's outcome.
template <typename Row> void writeQuietly(HistoryStore& history, const Row& row) {
    try {
        history.record(row);
    } catch (...) {
        // Best effort by design: the result is still returned to the caller.
    }
}

// ScratchFolder removes the drill's scratch folder however the drill ends.
struct ScratchFolder {
    fs::path path;
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// latest is the snapshot with the latest time; among equal times the first listed.
const ResticSnapshot& latest(const std::vector<ResticSnapshot>& snapshots) {
    return *std::max_element(
        snapshots.begin(), snapshots.end(),
        [](const ResticSnapshot& a, const ResticSnapshot& b) { return a.time < b.time; });
}

} // namespace

RestoreDrill::RestoreDrill(std::shared_ptr<ResticDriver> driver,
                           std::shared_ptr<const RepositoryResolver> resolver,
                           std::shared_ptr<HistoryStore> history,
                           std::shared_ptr<BackupQueue> queue,
                           std::shared_ptr<const ClockProviding> clock, std::string hostname,
                           std::filesystem::path temporaryDirectory,
                           std::shared_ptr<const LeftoverLockRemoval> lockRemoval)
    : driver_(std::move(driver)), resolver_(std::move(resolver)), history_(std::move(history)),
      queue_(std::move(queue)), clock_(std::move(clock)), hostname_(std::move(hostname)),
      temporaryDirectory_(std::move(temporaryDirectory)), lockRemoval_(std::move(lockRemoval)) {}

RestoreDrill::Result RestoreDrill::run(const Repository& repository,
                                       const Configuration& configuration,
                                       const LiveEquivalent& liveEquivalent,
                                       std::stop_token stopToken) {
    const Date startedAt = clock_->now();
    ResticRepositoryReference reference;
    try {
        reference = resolver_->reference(repository);
    } catch (...) {
        return recordFailure(repository, startedAt, std::current_exception());
    }
    BackupQueue::Turn turn(*queue_, repository.id, std::string(displayName(RunKind::restoreDrill)));
    try {
        if (stopToken.stop_requested()) {
            throw StowlarkError::canceled();
        }
        try {
            return performDrill(repository, reference, configuration, liveEquivalent, startedAt,
                                stopToken);
        } catch (const StowlarkError& error) {
            if (!lockRemoval_ || !lockRemoval_->removeIfAbandoned(error, repository, reference,
                                                                  "drill", stopToken)) {
                throw;
            }
        }
        return performDrill(repository, reference, configuration, liveEquivalent, startedAt,
                            stopToken);
    } catch (...) {
        turn.release();
        return recordFailure(repository, startedAt, std::current_exception());
    }
}

RestoreDrill::Result RestoreDrill::recordFailure(const Repository& repository, Date startedAt,
                                                 const std::exception_ptr& failure) {
    const std::string message = failureMessage(failure);
    if (!isStop(failure)) {
        history_->log(LogLevel::error, "drill",
                      fmt::format("Restore drill of “{}” failed: {}", repository.name, message),
                      repository.id);
    }
    return recordStop(repository, std::nullopt, startedAt, message);
}

RestoreDrill::Result RestoreDrill::performDrill(const Repository& repository,
                                                const ResticRepositoryReference& reference,
                                                const Configuration& configuration,
                                                const LiveEquivalent& liveEquivalent,
                                                Date startedAt, std::stop_token stopToken) {
    // Only this computer's own backups can be compared with its files: a snapshot of
    // another host, or one made by other means, would fail a drill for files that never
    // were here.
    const auto snapshots = driver_->listSnapshots(
        reference, hostname_, {}, {std::string(BackupEngine::applicationTag)}, stopToken);
    if (snapshots.empty()) {
        return recordStop(repository, std::nullopt, startedAt, noSnapshotsDetail);
    }
    const ResticSnapshot& snapshot = latest(snapshots);
    const auto sample = sampleFiles(reference, snapshot, configuration, stopToken);
    if (sample.empty()) {
        return recordStop(repository, snapshot.id, startedAt, noEligibleFileDetail);
    }

    const ScratchFolder scratch{temporaryDirectory_ /
                                ("Stowlark Drill " + Uuid::random().uuidString())};
    createPrivateFolders(scratch.path);
    std::vector<std::string> includes;
    includes.reserve(sample.size());
    for (const auto& node : sample) {
        includes.push_back(node.path);
    }
    driver_->restore(reference, snapshot.id, scratch.path, includes, true, {}, stopToken);

    std::vector<FileOutcome> outcomes;
    outcomes.reserve(sample.size());
    for (const auto& node : sample) {
        outcomes.push_back(compareFile(node, scratch.path, liveEquivalent));
    }
    return finishDrill(repository, snapshot, std::move(outcomes), startedAt);
}

RestoreDrill::Result RestoreDrill::finishDrill(const Repository& repository,
                                               const ResticSnapshot& snapshot,
                                               std::vector<FileOutcome> outcomes, Date startedAt) {
    const auto count = [&outcomes](std::initializer_list<Verdict> verdicts) {
        return static_cast<std::int64_t>(
            std::count_if(outcomes.begin(), outcomes.end(), [&](const FileOutcome& outcome) {
                return std::find(verdicts.begin(), verdicts.end(), outcome.verdict) !=
                       verdicts.end();
            }));
    };
    const std::int64_t tested = static_cast<std::int64_t>(outcomes.size());
    const std::int64_t matched = count({Verdict::matched});
    const std::int64_t failed = count({Verdict::mismatched, Verdict::notRestored});
    const std::int64_t notComparable = count({Verdict::originalGone, Verdict::originalChanged});
    std::int64_t bytesVerified = 0;
    for (const auto& outcome : outcomes) {
        if (outcome.verdict == Verdict::matched) {
            bytesVerified += outcome.bytes;
        }
    }

    bool passed = false;
    std::optional<std::string> detail;
    if (failed > 0) {
        detail = std::to_string(failed) + " of " + std::to_string(tested) +
                 " test files did not come back correctly.";
    } else if (matched > 0) {
        passed = true;
    } else {
        detail = nothingComparedDetail;
    }
    DrillRecord record(Uuid::random().uuidString(), repository.id.description(), snapshot.id,
                       startedAt, clock_->now(), tested, matched, notComparable, failed,
                       bytesVerified, passed, detail);
    writeQuietly(*history_, record);

    const std::string summary =
        passed ? fmt::format("Restore drill of “{}” passed. {} of {} test files came back and "
                             "matched.",
                             repository.name, matched, tested)
               : fmt::format("Restore drill of “{}” FAILED. {} of {} did not match.",
                             repository.name, failed, tested);
    writeQuietly(*history_, LogEntry(Uuid::random().uuidString(), std::chrono::system_clock::now(),
                                     passed ? LogLevel::info : LogLevel::error, "drill", summary,
                                     repository.id.description()));
    return Result{std::move(record), std::move(outcomes)};
}

RestoreDrill::Result RestoreDrill::recordStop(const Repository& repository,
                                              std::optional<std::string> snapshotID, Date startedAt,
                                              const std::string& detail) {
    DrillRecord record(Uuid::random().uuidString(), repository.id.description(),
                       std::move(snapshotID), startedAt, clock_->now(), 0, 0, 0, 0, 0, false,
                       detail);
    writeQuietly(*history_, record);
    return Result{std::move(record), {}};
}

} // namespace stowlark
