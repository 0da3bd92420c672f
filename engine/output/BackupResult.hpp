#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/model/StowlarkError.hpp"
#include "engine/output/ResticMessage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// BackupResult is what a backup yields: the new snapshot, its counts and the items restic
/// could not read.
struct BackupResult {
    std::optional<std::string> snapshotID;
    std::int64_t filesNew = 0;
    std::int64_t filesChanged = 0;
    std::int64_t filesUnmodified = 0;
    std::int64_t bytesProcessed = 0;
    std::int64_t bytesAdded = 0;
    double duration = 0; // seconds
    std::vector<std::string> unreadableItems;
    /// moreUnreadableItems counts the unreadable items beyond those listed.
    std::int64_t moreUnreadableItems = 0;

    /// wasIncomplete is true when some item could not be read.
    bool wasIncomplete() const { return !unreadableItems.empty() || moreUnreadableItems > 0; }
    /// unreadableCount is how many items could not be read, listed or not.
    std::int64_t unreadableCount() const {
        return static_cast<std::int64_t>(unreadableItems.size()) + moreUnreadableItems;
    }

    bool operator==(const BackupResult&) const = default;
};

void to_json(Json& json, const BackupResult& result);
void from_json(const Json& json, BackupResult& result);

/// makeBackupResult makes a backup's result from its run: the run's error (thrown unless it
/// is incompleteBackup), its messages, its measured duration in seconds and how many item
/// errors it had beyond those among the messages. A run without a summary throws
/// malformedResticOutput.
BackupResult makeBackupResult(const std::optional<StowlarkError>& error,
                              const std::vector<ResticMessage>& messages, double runDuration,
                              std::int64_t unkeptItemErrors = 0);

/// lastSummary is the last summary among the messages, if any.
const ResticSummary* lastSummary(const std::vector<ResticMessage>& messages);

/// requireCountsNotNegative throws malformedResticOutput when a count or size of the
/// summary is below zero: restic never means one, and such a run must not read as success.
/// command names the restic command in the error ("backup").
void requireCountsNotNegative(const ResticSummary& summary, std::string_view command);

} // namespace stowlark
