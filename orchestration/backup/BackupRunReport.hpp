#pragma once

#include "core/history/HistoryRecords.hpp"
#include "core/model/Identifiers.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/system/Date.hpp"
#include "orchestration/control/StaleLockDetector.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// BackupRunReport is the result of one backup run as the backup engine hands it back, after
/// recording it: its outcome, times, restic's counts, what could not be read, how the sources
/// were read, and why it did not succeed.
struct BackupRunReport {
    RepositoryID repositoryID;
    std::optional<SourceSetID> sourceSetID;
    RunOutcome outcome = RunOutcome::failed;
    /// startedAt is when the run was asked for, before its wait in the run queue.
    Date startedAt;
    /// finishedAt is when the report was built.
    Date finishedAt;
    /// snapshotID is the snapshot restic wrote, as restic printed it: restic 0.14 prints the
    /// short identifier, so it is matched against listed snapshots by prefix.
    std::optional<std::string> snapshotID;
    std::int64_t bytesProcessed = 0;
    std::int64_t bytesAdded = 0;
    std::int64_t filesNew = 0;
    std::int64_t filesChanged = 0;
    std::int64_t filesUnmodified = 0;
    /// omittedItems are the items restic could not read, one per error it reported, up to
    /// the number the driver keeps.
    std::vector<std::string> omittedItems;
    /// moreOmittedItems counts the unreadable items beyond those listed.
    std::int64_t moreOmittedItems = 0;
    /// usedSnapshot is whether the sources were read from a local snapshot.
    bool usedSnapshot = false;
    /// consistencyWarning says that the live disk was read, and why.
    std::optional<std::string> consistencyWarning;
    /// snapshotWasPossible is false where this computer can take no local snapshot of the
    /// sources: the consistency line is then information, true of every backup.
    bool snapshotWasPossible = true;
    std::optional<StowlarkError> error;
    /// attempts is how many attempts were made; 0 when the run was stopped before its first.
    std::int64_t attempts = 0;
    /// lockAssessment judges the lock that made the run fail.
    std::optional<StaleLockDetector::Assessment> lockAssessment;

    /// duration is finishedAt minus startedAt in seconds.
    double duration() const;
    /// omittedItemCount is how many items could not be read, listed or not.
    std::int64_t omittedItemCount() const {
        return static_cast<std::int64_t>(omittedItems.size()) + moreOmittedItems;
    }
    /// isSuccess is true for succeeded and succeededWithOmissions.
    bool isSuccess() const { return stowlark::isSuccess(outcome); }

    bool operator==(const BackupRunReport&) const = default;
};

} // namespace stowlark
