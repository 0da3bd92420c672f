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

    /// wasIncomplete is true when some item could not be read.
    bool wasIncomplete() const { return !unreadableItems.empty(); }

    bool operator==(const BackupResult&) const = default;
};

void to_json(Json& json, const BackupResult& result);
void from_json(const Json& json, BackupResult& result);

/// makeBackupResult makes a backup's result from its run: the run's error (thrown unless it
/// is incompleteBackup), its messages and its measured duration in seconds. A run without a
/// summary throws malformedResticOutput.
BackupResult makeBackupResult(const std::optional<StowlarkError>& error,
                              const std::vector<ResticMessage>& messages, double runDuration);

/// lastSummary is the last summary among the messages, if any.
const ResticSummary* lastSummary(const std::vector<ResticMessage>& messages);

} // namespace stowlark
