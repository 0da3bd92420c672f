#pragma once

#include "core/history/HistoryRecords.hpp"
#include "core/model/Repository.hpp"
#include "core/secrets/ResticRepositoryReference.hpp"
#include "core/system/Clock.hpp"
#include "core/system/Date.hpp"
#include "core/system/Environment.hpp"
#include "orchestration/progress/OperationProgress.hpp"
#include "proof/browsing/BrowsedItem.hpp"
#include "proof/restore/RestoreReport.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace stowlark {

class HistoryStore;
class LeftoverLockRemoval;
class ResticDriver;
struct ResticSnapshot;
namespace RestoreFolders {
struct NewFolder;
}

/// RestoreCoordinator brings items the user picked in a snapshot back onto this computer,
/// always into a new folder: by default "Stowlark Restore <snapshot time>" on the Desktop,
/// else a numbered variant of the name. A folder the caller chooses is refused when it lies
/// inside a folder the system backs up. Restores take no turn in the run queue. Each restore
/// that reaches restic leaves one run record and one log line naming the destination;
/// failures are thrown, after the folders made for the restore that hold no file are removed.
class RestoreCoordinator {
public:
    using ProgressHandler = std::function<void(const OperationProgress&)>;

    /// RestoreCoordinator stores its values; the environment says where the home, Desktop and
    /// temporary folders are. destination is the destination restored from, which the
    /// history's records name. history and destination may be absent: nothing is then
    /// recorded. lockRemoval, when given with a destination, removes a lock that an ended run
    /// of this computer left when that lock refuses the restore, which then runs once more.
    RestoreCoordinator(std::shared_ptr<ResticDriver> driver, ResticRepositoryReference repository,
                       Environment environment, std::shared_ptr<const ClockProviding> clock,
                       std::shared_ptr<HistoryStore> history, std::optional<Repository> destination,
                       std::shared_ptr<const LeftoverLockRemoval> lockRemoval = nullptr);

    /// defaultDestination is the first-choice restore folder, named for the snapshot's time,
    /// in the given Desktop folder or else the user's. now plays no part in the name.
    std::filesystem::path defaultDestination(Date snapshotTime,
                                             const std::optional<std::filesystem::path>& desktop,
                                             Date now) const;

    /// restore restores the items into a new folder made from `to`, or from the default
    /// destination when `to` is absent. Throws RestoreError before anything is created for
    /// an empty selection or a chosen folder inside a backed-up path, and the driver's error,
    /// unchanged, when restic fails; what restic restored whole before it failed stays, every
    /// file restic named as not restored whole is removed, and the folders made for the
    /// restore that hold none of it are removed. When restic named such items, the error
    /// carries an UnrestoredFiles::Failure that names them as its nested exception, and the
    /// history's record names them too. onProgress is called on the thread that reads restic.
    RestoreReport restore(const ResticSnapshot& snapshot, const std::vector<BrowsedItem>& items,
                          const std::optional<std::filesystem::path>& to,
                          const std::vector<std::string>& backedUpPaths, bool verify,
                          const ProgressHandler& onProgress = {}, std::stop_token stopToken = {});

    /// extractForPreview copies one file of the snapshot into a new owner-only folder
    /// "Stowlark Preview <UUID>" in the temporary folder and answers the copy's path; the
    /// caller owns both. A folder cannot be previewed.
    std::filesystem::path extractForPreview(const ResticSnapshot& snapshot, const BrowsedItem& item,
                                            std::stop_token stopToken = {});

    /// quickRestore restores one item into a new restore folder: a folder as restore does, a
    /// file by streaming its content out of restic, without recording anything. A failed
    /// restore of a file leaves no folder.
    RestoreReport quickRestore(const ResticSnapshot& snapshot, const BrowsedItem& item,
                               const std::optional<std::filesystem::path>& to,
                               const std::vector<std::string>& backedUpPaths,
                               std::stop_token stopToken = {});

private:
    struct Completion {
        RunOutcome outcome;
        const ResticSnapshot& snapshot;
        Date startedAt;
        std::int64_t files = 0;
        std::int64_t bytes = 0;
        std::optional<std::string> detail;
        /// errorCode is kept only for damage restic found in the stored data, which the
        /// health rules read as proof of damage.
        std::optional<std::string> errorCode;
    };

    /// destinationFolder makes the new folder a restore writes into; a chosen folder is
    /// checked against the backed-up paths first.
    RestoreFolders::NewFolder
    destinationFolder(const ResticSnapshot& snapshot,
                      const std::optional<std::filesystem::path>& to,
                      const std::vector<std::string>& backedUpPaths) const;
    /// recordCompletion writes the run record and then the log line; failures are ignored.
    void recordCompletion(const Completion& completion) const;

    const std::shared_ptr<ResticDriver> driver_;
    const ResticRepositoryReference repository_;
    const Environment environment_;
    const std::shared_ptr<const ClockProviding> clock_;
    const std::shared_ptr<HistoryStore> history_;
    const std::optional<Repository> destination_;
    const std::shared_ptr<const LeftoverLockRemoval> lockRemoval_;
};

} // namespace stowlark
