/*
 * Decodes a summary payload into ResticSummary, whether it comes from a line of restic's output or
 * is the summary kept in a snapshot. Every key is read as optional, so one decoder serves backup,
 * restore and check alike: each fills its own group of keys and leaves the others absent. Counts
 * and byte sizes are read as integers, the duration as a number, and the start and end as dates.
 */
#include "engine/output/ResticSummary.hpp"

#include "engine/output/ResticJSONDecoding.hpp"

namespace stowlark {

void from_json(const Json& json, ResticSummary& summary) {
    using namespace resticjson;
    using json::optionalInteger;
    json::object(json);
    summary.filesNew = optionalInteger(json, "files_new");
    summary.filesChanged = optionalInteger(json, "files_changed");
    summary.filesUnmodified = optionalInteger(json, "files_unmodified");
    summary.dirsNew = optionalInteger(json, "dirs_new");
    summary.dirsChanged = optionalInteger(json, "dirs_changed");
    summary.dirsUnmodified = optionalInteger(json, "dirs_unmodified");
    summary.dataBlobs = optionalInteger(json, "data_blobs");
    summary.treeBlobs = optionalInteger(json, "tree_blobs");
    summary.dataAdded = optionalInteger(json, "data_added");
    summary.dataAddedPacked = optionalInteger(json, "data_added_packed");
    summary.totalFilesProcessed = optionalInteger(json, "total_files_processed");
    summary.totalBytesProcessed = optionalInteger(json, "total_bytes_processed");
    // total_duration is in fractional seconds, so it is read as a number.
    summary.totalDuration = optionalNumber(json, "total_duration");
    // restic 0.14 writes neither backup_start nor backup_end, so both stay absent for it.
    summary.backupStart = optionalDate(json, "backup_start");
    summary.backupEnd = optionalDate(json, "backup_end");
    // This may be a short or a full identifier, depending on restic's version;
    // ResticSnapshot::isIdentifiedBy accepts either.
    summary.snapshotID = json::optionalString(json, "snapshot_id");
    summary.totalFiles = optionalInteger(json, "total_files");
    summary.filesRestored = optionalInteger(json, "files_restored");
    summary.filesSkipped = optionalInteger(json, "files_skipped");
    summary.totalBytes = optionalInteger(json, "total_bytes");
    summary.bytesRestored = optionalInteger(json, "bytes_restored");
    summary.bytesSkipped = optionalInteger(json, "bytes_skipped");
    summary.numErrors = optionalInteger(json, "num_errors");
    // The check group holds broken_packs as a list of strings and two booleans.
    summary.brokenPacks = optionalStrings(json, "broken_packs");
    summary.suggestRepairIndex = optionalBoolean(json, "suggest_repair_index");
    summary.suggestPrune = optionalBoolean(json, "suggest_prune");
}

} // namespace stowlark
