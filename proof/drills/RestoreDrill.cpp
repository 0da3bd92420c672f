#include "proof/drills/RestoreDrill.hpp"

#include "core/history/ActivitySentences.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/OpenRunGuard.hpp"
#include "core/history/RunVerdict.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/model/Uuid.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "core/system/PrivateFolders.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "engine/process/LeftoverFolders.hpp"
#include "engine/process/OwnedFolder.hpp"
#include "orchestration/backup/BackupEngine.hpp"
#include "orchestration/control/BackupQueue.hpp"
#include "orchestration/control/LeftoverLockRemoval.hpp"
#include "proof/verification/ProofNotRun.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>

namespace stowlark {

namespace {

namespace fs = std::filesystem;

constexpr const char* nothingComparedDetail = "None of the files chosen for this test still "
                                              "exist on this computer, so nothing could be "
                                              "compared.";

// damageSentence is the failure's sentence when restic found stored data damaged.
std::optional<std::string> damageSentence(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const StowlarkError& error) {
        if (error.is<StowlarkError::CorruptedPack>()) {
            return error.plainEnglishMessage();
        }
    } catch (...) {
    }
    return std::nullopt;
}

// stoppedDrill is a drill that ended before comparing any file, for the reason given.
DrillRecord stoppedDrill(const Repository& repository, std::optional<std::string> snapshotID,
                         Date startedAt, Date finishedAt, const std::string& detail,
                         bool repositoryDamaged) {
    return DrillRecord(Uuid::random().uuidString(), repository.id.description(),
                       std::move(snapshotID), startedAt, finishedAt, 0, 0, 0, 0, 0, false, detail,
                       repositoryDamaged);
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

// DrillCache is restic's cache for one drill. A drill proves the repository, so it must not
// read trees from the shared cache: a tree pack damaged at the destination still reads whole
// there (a drill passed 12 of 12 after a check had found the damage). Like a check, the drill
// fills a cache of its own, inside the shared cache folder, and removes it at its end; the
// drill's listing and restore then share what they read. Without such a folder restic runs
// with no cache at all.
struct DrillCache {
    explicit DrillCache(const fs::path& sharedCache)
        : owned(sharedCache, RestoreDrill::cacheFolderPrefix) {}

    // driverLike is a driver like the shared one whose runs use this cache.
    std::unique_ptr<ResticDriver> driverLike(const ResticDriver& shared) const {
        ResticGlobalOptions options = shared.globalOptions();
        const auto& folder = owned.folder;
        if (folder) {
            options.cacheDirectory = folder;
        } else {
            options.noCache = true;
        }
        auto driver = std::make_unique<ResticDriver>(
            shared.executable(), folder.value_or(shared.cacheDirectory()), std::move(options));
        driver->setOnUnrecognizedOutput(shared.onUnrecognizedOutput());
        return driver;
    }

    OwnedFolder owned;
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
        // The restore test's one read of the keyring: it may ask to unlock it.
        auto allowance = UnlockAllowance::once();
        reference = resolver_->reference(repository, allowance, stopToken);
    } catch (...) {
        return recordFailure(repository, startedAt, std::current_exception());
    }
    BackupQueue::Turn turn(*queue_, repository.id, std::string(displayName(RunKind::restoreDrill)));
    // On record as open until its own record is written, so that a drill the program does not
    // live to end is known at its next start.
    const OpenRunGuard open(*history_, Uuid::random().uuidString(), repository.id.description(),
                            std::nullopt, RunKind::restoreDrill, startedAt);
    try {
        if (stopToken.stop_requested()) {
            throw StowlarkError::canceled();
        }
        const DrillCache cache(driver_->cacheDirectory());
        const auto restic = cache.driverLike(*driver_);
        try {
            return performDrill(*restic, repository, reference, configuration, liveEquivalent,
                                startedAt, stopToken);
        } catch (const StowlarkError& error) {
            if (!lockRemoval_ || !lockRemoval_->removeIfAbandoned(error, repository, reference,
                                                                  "drill", stopToken)) {
                throw;
            }
        }
        return performDrill(*restic, repository, reference, configuration, liveEquivalent,
                            startedAt, stopToken);
    } catch (...) {
        turn.release();
        return recordFailure(repository, startedAt, std::current_exception());
    }
}

RestoreDrill::Result RestoreDrill::recordFailure(const Repository& repository, Date startedAt,
                                                 const std::exception_ptr& failure) {
    const StowlarkError error = asStowlarkError(failure);
    const std::string& message = error.plainEnglishMessage();
    if (couldNotRead(error)) {
        // A stop is the user's own doing: on record, but no failure for the Log.
        if (!error.is<StowlarkError::Canceled>()) {
            history_->log(LogLevel::error, "drill",
                          fmt::format("Restore drill of “{}” {}: {}", repository.name,
                                      notRunEnding(verdictOf(error)), message),
                          repository.id);
        }
        // Kept as a run of its kind alone: no drill record, which would read as a verdict.
        const DrillRecord record =
            stoppedDrill(repository, std::nullopt, startedAt, clock_->now(), message, false);
        writeQuietly(*history_, notRunRecord(RunKind::restoreDrill, repository, startedAt,
                                             record.finishedAt, error));
        return Result{record, {}, error};
    }
    history_->log(LogLevel::error, "drill",
                  fmt::format("Restore drill of “{}” failed: {}", repository.name, message),
                  repository.id);
    // Damage found before any file came back (a tree that does not decrypt) fails the drill
    // as surely as a file that came back wrong.
    return recordStop(repository, std::nullopt, startedAt, message,
                      error.is<StowlarkError::CorruptedPack>());
}

RestoreDrill::Result RestoreDrill::performDrill(ResticDriver& restic, const Repository& repository,
                                                const ResticRepositoryReference& reference,
                                                const Configuration& configuration,
                                                const LiveEquivalent& liveEquivalent,
                                                Date startedAt, std::stop_token stopToken) {
    // Only this computer's own backups can be compared with its files: a snapshot of
    // another host, or one made by other means, would fail a drill for files that never
    // were here.
    const auto snapshots = restic.listSnapshots(
        reference, hostname_, {}, {std::string(BackupEngine::applicationTag)}, stopToken);
    if (snapshots.empty()) {
        // Backups of another computer, or made by hand, are no reason to say there are none.
        const bool holdsOthers = !restic.listSnapshots(reference, {}, {}, {}, stopToken).empty();
        return recordStop(repository, std::nullopt, startedAt,
                          std::string(holdsOthers ? noOwnSnapshotDetail : noSnapshotsDetail));
    }
    const ResticSnapshot& snapshot = latest(snapshots);
    const auto sample = sampleFiles(restic, reference, snapshot, configuration, stopToken);
    if (sample.empty()) {
        return recordStop(repository, snapshot.id, startedAt, std::string(noEligibleFileDetail));
    }

    const ScratchFolder scratch{
        temporaryDirectory_ /
        (LeftoverFolders::ownedPrefix(scratchFolderPrefix) + Uuid::random().uuidString())};
    createPrivateFolders(scratch.path);
    std::vector<std::string> includes;
    includes.reserve(sample.size());
    for (const auto& node : sample) {
        includes.push_back(node.path);
    }
    // restic restores every file it can read and fails at the end when a blob did not
    // decrypt: what came back is compared, and a file that did not is not restored.
    std::optional<std::string> damage;
    try {
        restic.restore(reference, snapshot.id, scratch.path, includes, true, {}, stopToken);
    } catch (const StowlarkError&) {
        damage = damageSentence(std::current_exception());
        if (!damage) {
            throw;
        }
    }

    std::vector<FileOutcome> outcomes;
    outcomes.reserve(sample.size());
    for (const auto& node : sample) {
        outcomes.push_back(compareFile(node, scratch.path, liveEquivalent));
    }
    return finishDrill(repository, snapshot, std::move(outcomes), startedAt, damage);
}

RestoreDrill::Result RestoreDrill::finishDrill(const Repository& repository,
                                               const ResticSnapshot& snapshot,
                                               std::vector<FileOutcome> outcomes, Date startedAt,
                                               const std::optional<std::string>& damage) {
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
    const std::int64_t changed = count({Verdict::originalChanged});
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
    } else if (damage) {
        // Files that came back whole do not outweigh damage restic met while reading them.
    } else if (matched > 0) {
        passed = true;
    } else if (changed == 0) {
        detail = nothingComparedDetail;
    } else {
        DrillRecord counts;
        counts.filesNoLongerOnDisk = notComparable;
        counts.filesChangedSinceBackup = changed;
        detail = fmt::format("Nothing could be compared: {}.", nothingComparedReason(counts));
    }
    if (damage) {
        detail = detail ? *detail + " " + *damage : *damage;
    }
    DrillRecord record(Uuid::random().uuidString(), repository.id.description(), snapshot.id,
                       startedAt, clock_->now(), tested, matched, notComparable, failed,
                       bytesVerified, passed, detail, damage.has_value(), changed);
    writeQuietly(*history_, record);

    std::string summary =
        passed ? fmt::format("Restore drill of “{}” passed. {} of {} test files came back and "
                             "matched.",
                             repository.name, matched, tested)
               : fmt::format("Restore drill of “{}” FAILED. {} of {} did not match.",
                             repository.name, failed, tested);
    if (damage) {
        summary += " " + *damage;
    }
    auto level = passed ? LogLevel::info : LogLevel::error;
    // One that compared nothing neither passed nor failed: told as the timeline and the Proof
    // section tell it.
    if (verdictOf(record) == RunVerdict::inconclusive) {
        summary = fmt::format("Restore drill of “{}” was inconclusive. {}", repository.name,
                              detail.value_or(nothingComparedDetail));
        level = LogLevel::warning;
    }
    writeQuietly(*history_, LogEntry(Uuid::random().uuidString(), std::chrono::system_clock::now(),
                                     level, "drill", summary, repository.id.description()));
    return Result{std::move(record), std::move(outcomes)};
}

RestoreDrill::Result RestoreDrill::recordStop(const Repository& repository,
                                              std::optional<std::string> snapshotID, Date startedAt,
                                              const std::string& detail, bool repositoryDamaged) {
    DrillRecord record = stoppedDrill(repository, std::move(snapshotID), startedAt, clock_->now(),
                                      detail, repositoryDamaged);
    writeQuietly(*history_, record);
    return Result{std::move(record), {}};
}

} // namespace stowlark
