#include "proof/restore/RestoreCoordinator.hpp"

#include "core/model/StowlarkError.hpp"
#include "core/system/UserFolders.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "orchestration/control/LeftoverLockRemoval.hpp"
#include "orchestration/progress/ProgressTracker.hpp"
#include "proof/restore/RestoreError.hpp"
#include "proof/restore/RestoreFolders.hpp"
#include "proof/restore/UnrestoredFiles.hpp"

#include <chrono>

namespace stowlark {

namespace fs = std::filesystem;

RestoreCoordinator::RestoreCoordinator(std::shared_ptr<ResticDriver> driver,
                                       ResticRepositoryReference repository,
                                       Environment environment,
                                       std::shared_ptr<const ClockProviding> clock,
                                       std::shared_ptr<HistoryStore> history,
                                       std::optional<Repository> destination,
                                       std::shared_ptr<const LeftoverLockRemoval> lockRemoval)
    : driver_(std::move(driver)), repository_(std::move(repository)),
      environment_(std::move(environment)), clock_(std::move(clock)), history_(std::move(history)),
      destination_(std::move(destination)), lockRemoval_(std::move(lockRemoval)) {}

fs::path RestoreCoordinator::defaultDestination(Date snapshotTime,
                                                const std::optional<fs::path>& desktop,
                                                Date /*now*/) const {
    const auto folder = desktop ? *desktop : UserFolders::desktop(environment_);
    return folder / RestoreFolders::folderName(snapshotTime);
}

RestoreFolders::NewFolder
RestoreCoordinator::destinationFolder(const ResticSnapshot& snapshot,
                                      const std::optional<fs::path>& to,
                                      const std::vector<std::string>& backedUpPaths) const {
    // Only a folder the caller chose is checked: the default one is always a new folder
    // named for the restore, which cannot be mistaken for live files even on a Desktop that
    // lies inside a backed-up home folder.
    if (to) {
        RestoreFolders::checkOutsideBackedUpFolders(*to, backedUpPaths,
                                                    UserFolders::home(environment_));
    }
    const auto base = to ? *to : defaultDestination(snapshot.time, std::nullopt, clock_->now());
    return RestoreFolders::createUniqueDestination(base);
}

RestoreReport RestoreCoordinator::restore(const ResticSnapshot& snapshot,
                                          const std::vector<BrowsedItem>& items,
                                          const std::optional<fs::path>& to,
                                          const std::vector<std::string>& backedUpPaths,
                                          bool verify, const ProgressHandler& onProgress,
                                          std::stop_token stopToken) {
    // Without include filters restic restores the whole snapshot, which nobody asked for.
    if (items.empty()) {
        throw RestoreError::nothingSelected();
    }
    const auto made = destinationFolder(snapshot, to, backedUpPaths);
    auto tracker = std::make_shared<ProgressTracker>(clock_);
    const Date startedAt = clock_->now();
    std::vector<std::string> includes;
    includes.reserve(items.size());
    for (const auto& item : items) {
        includes.push_back(item.storedPath);
    }
    ResticDriver::ProgressHandler forward;
    if (onProgress) {
        forward = [tracker, onProgress](const ResticStatus& status) {
            onProgress(tracker->update(status));
        };
    }
    RestoreResult result;
    std::vector<UnrestoredItem> unrestored;
    const auto runRestic = [&] {
        return driver_->restore(
            repository_, snapshot.id, made.folder, includes, verify, forward, stopToken,
            [&unrestored](const std::vector<UnrestoredItem>& named) { unrestored = named; });
    };
    try {
        try {
            result = runRestic();
        } catch (const StowlarkError& error) {
            // A lock that an ended run of this computer left is nobody's: restic refused before
            // it wrote anything, and once the lock is removed the restore runs again.
            if (!lockRemoval_ || !destination_ ||
                !lockRemoval_->removeIfAbandoned(error, *destination_, repository_, "restore",
                                                 stopToken)) {
                throw;
            }
            result = runRestic();
        }
    } catch (const StowlarkError& error) {
        // restic writes a file at its full size before its content, and leaves what it could
        // not read as zeros: such a file would pass for the original.
        const auto takenOut = UnrestoredFiles::takeOut(made.folder, unrestored);
        RestoreFolders::removeFoldersHoldingNothing(made);
        std::optional<std::string> code;
        // A lock's code lets the destination's card offer to remove a stale one.
        if (error.is<StowlarkError::CorruptedPack>() ||
            error.is<StowlarkError::RepositoryLocked>()) {
            code = std::string(error.code());
        }
        auto detail = error.plainEnglishMessage();
        if (takenOut.named.empty()) {
            recordCompletion(
                {RunOutcome::failed, snapshot, startedAt, 0, 0, detail, std::move(code)});
            throw;
        }
        const auto named = UnrestoredFiles::sentence(takenOut);
        recordCompletion(
            {RunOutcome::failed, snapshot, startedAt, 0, 0, detail + " " + named, std::move(code)});
        try {
            throw UnrestoredFiles::Failure(named);
        } catch (const UnrestoredFiles::Failure&) {
            std::throw_with_nested(error);
        }
    } catch (const std::exception& error) {
        RestoreFolders::removeFoldersHoldingNothing(made);
        recordCompletion(
            {RunOutcome::failed, snapshot, startedAt, 0, 0, error.what(), std::nullopt});
        throw;
    }
    recordCompletion({RunOutcome::succeeded, snapshot, startedAt, result.filesRestored,
                      result.bytesRestored, std::nullopt, std::nullopt});
    return RestoreReport{made.folder, result.filesRestored, result.bytesRestored,
                         std::chrono::duration<double>(clock_->now() - startedAt).count(),
                         made.renamed};
}

} // namespace stowlark
