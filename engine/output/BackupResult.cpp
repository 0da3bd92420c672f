/*
 * Turns the messages of a restic backup run into a BackupResult, and converts that result to and
 * from JSON. makeBackupResult throws the run's error unless it marks an incomplete backup. It then
 * gathers the unreadable items and takes the counts from the last summary, after
 * requireCountsNotNegative has checked them. lastSummary is also used by the restore driver to
 * tell whether restic printed any summary at all.
 */
#include "engine/output/BackupResult.hpp"

#include "engine/output/UnreadableItems.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace stowlark {

// When there are several summaries, the later one always replaces the earlier, so the final one
// wins; nullptr means none. The pointer points into messages and is only valid while that vector
// stays alive and unchanged.
const ResticSummary* lastSummary(const std::vector<ResticMessage>& messages) {
    const ResticSummary* summary = nullptr;
    for (const auto& message : messages) {
        if (const auto* found = message.get_if<ResticSummary>()) {
            summary = found;
        }
    }
    return summary;
}

void requireCountsNotNegative(const ResticSummary& summary, std::string_view command) {
    // Each pair holds a reference to the summary's optional field rather than a copy. Fields
    // restic left out are skipped by the check below.
    const std::pair<const char*, const std::optional<std::int64_t>&> counts[] = {
        {"files_new", summary.filesNew},
        {"files_changed", summary.filesChanged},
        {"files_unmodified", summary.filesUnmodified},
        {"dirs_new", summary.dirsNew},
        {"dirs_changed", summary.dirsChanged},
        {"dirs_unmodified", summary.dirsUnmodified},
        {"data_blobs", summary.dataBlobs},
        {"tree_blobs", summary.treeBlobs},
        {"data_added", summary.dataAdded},
        {"data_added_packed", summary.dataAddedPacked},
        {"total_files_processed", summary.totalFilesProcessed},
        {"total_bytes_processed", summary.totalBytesProcessed},
        {"total_files", summary.totalFiles},
        {"files_restored", summary.filesRestored},
        {"files_skipped", summary.filesSkipped},
        {"total_bytes", summary.totalBytes},
        {"bytes_restored", summary.bytesRestored},
        {"bytes_skipped", summary.bytesSkipped},
        {"num_errors", summary.numErrors},
    };
    for (const auto& [key, value] : counts) {
        if (value && *value < 0) {
            throw StowlarkError::malformedResticOutput(
                fmt::format("`restic {}` reported {} of {}", command, key, *value));
        }
    }
    // Written as !(x >= 0) so that a NaN duration is rejected too, which x < 0 would let through.
    if (summary.totalDuration && !(*summary.totalDuration >= 0)) {
        throw StowlarkError::malformedResticOutput(fmt::format(
            "`restic {}` reported a total_duration of {}", command, *summary.totalDuration));
    }
}

BackupResult makeBackupResult(const std::optional<StowlarkError>& error,
                              const std::vector<ResticMessage>& messages, double runDuration,
                              std::int64_t unkeptItemErrors) {
    // Only IncompleteBackup gets through: that run still yields a result, with its missing items
    // recorded.
    if (error && !error->is<StowlarkError::IncompleteBackup>()) {
        throw *error;
    }
    BackupResult result;
    result.unreadableItems = unreadableItems(messages);
    // restic ended the run as incomplete (exit status 3) but no item error could be read:
    // the result must still say that something is missing.
    result.moreUnreadableItems = std::max<std::int64_t>(unkeptItemErrors, 0);
    // Example: an incomplete run with no item messages and zero unkept errors gets ["unknown
    // error"], so wasIncomplete() is true and unreadableCount() is 1.
    if (error && !result.wasIncomplete()) {
        result.unreadableItems.push_back("unknown error");
    }
    const ResticSummary* summary = lastSummary(messages);
    // This check comes after the error handling, so an incomplete run without a summary throws
    // malformedResticOutput rather than returning a result.
    if (summary == nullptr) {
        throw StowlarkError::malformedResticOutput("`restic backup` produced no summary");
    }
    requireCountsNotNegative(*summary, "backup");
    result.snapshotID = summary->snapshotID;
    result.filesNew = summary->filesNew.value_or(0);
    result.filesChanged = summary->filesChanged.value_or(0);
    result.filesUnmodified = summary->filesUnmodified.value_or(0);
    result.bytesProcessed = summary->totalBytesProcessed.value_or(0);
    // restic 0.14 writes no "data_added_packed".
    result.bytesAdded = summary->dataAddedPacked.value_or(summary->dataAdded.value_or(0));
    // restic's own total_duration is preferred; the measured run time is used only when it is
    // missing.
    result.duration = summary->totalDuration.value_or(runDuration);
    return result;
}

void to_json(Json& json, const BackupResult& result) {
    json = Json::object();
    if (result.snapshotID) {
        json["snapshotID"] = *result.snapshotID;
    }
    json["filesNew"] = result.filesNew;
    json["filesChanged"] = result.filesChanged;
    json["filesUnmodified"] = result.filesUnmodified;
    json["bytesProcessed"] = result.bytesProcessed;
    json["bytesAdded"] = result.bytesAdded;
    json["duration"] = result.duration;
    json["unreadableItems"] = result.unreadableItems;
    // Zero is left out here, and from_json reads a missing key back as 0, so a round trip keeps
    // the value.
    if (result.moreUnreadableItems != 0) {
        json["moreUnreadableItems"] = result.moreUnreadableItems;
    }
}

void from_json(const Json& json, BackupResult& result) {
    // snapshotID is the one field read as optional; each of the numeric fields below is required.
    result.snapshotID = json::optionalString(json, "snapshotID");
    result.filesNew = json::integer(json, "filesNew");
    result.filesChanged = json::integer(json, "filesChanged");
    result.filesUnmodified = json::integer(json, "filesUnmodified");
    result.bytesProcessed = json::integer(json, "bytesProcessed");
    result.bytesAdded = json::integer(json, "bytesAdded");
    result.duration = json::number(json, "duration");
    result.unreadableItems = json::strings(json, "unreadableItems");
    result.moreUnreadableItems =
        json.contains("moreUnreadableItems") ? json::integer(json, "moreUnreadableItems") : 0;
}

} // namespace stowlark
