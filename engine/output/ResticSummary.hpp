#pragma once

#include "core/system/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// ResticSummary is the payload of a "summary" line, the totals at the end of a backup, a
/// restore or a check (each fills its own group of keys), and the summary restic keeps in
/// a snapshot. Every field is optional.
struct ResticSummary {
    // Backup. restic 0.14 writes no "data_added_packed", no "backup_start"/"backup_end"
    // and the short snapshot identifier; later versions write the full one.
    std::optional<std::int64_t> filesNew;            // "files_new"
    std::optional<std::int64_t> filesChanged;        // "files_changed"
    std::optional<std::int64_t> filesUnmodified;     // "files_unmodified"
    std::optional<std::int64_t> dirsNew;             // "dirs_new"
    std::optional<std::int64_t> dirsChanged;         // "dirs_changed"
    std::optional<std::int64_t> dirsUnmodified;      // "dirs_unmodified"
    std::optional<std::int64_t> dataBlobs;           // "data_blobs"
    std::optional<std::int64_t> treeBlobs;           // "tree_blobs"
    std::optional<std::int64_t> dataAdded;           // "data_added", bytes
    std::optional<std::int64_t> dataAddedPacked;     // "data_added_packed", bytes
    std::optional<std::int64_t> totalFilesProcessed; // "total_files_processed"
    std::optional<std::int64_t> totalBytesProcessed; // "total_bytes_processed"
    std::optional<double> totalDuration;             // "total_duration", seconds
    std::optional<Date> backupStart;                 // "backup_start"
    std::optional<Date> backupEnd;                   // "backup_end"
    std::optional<std::string> snapshotID;           // "snapshot_id"
    // Restore.
    std::optional<std::int64_t> totalFiles;    // "total_files"
    std::optional<std::int64_t> filesRestored; // "files_restored"
    std::optional<std::int64_t> filesSkipped;  // "files_skipped"
    std::optional<std::int64_t> totalBytes;    // "total_bytes"
    std::optional<std::int64_t> bytesRestored; // "bytes_restored"
    std::optional<std::int64_t> bytesSkipped;  // "bytes_skipped"
    // Check.
    std::optional<std::int64_t> numErrors;               // "num_errors"
    std::optional<std::vector<std::string>> brokenPacks; // "broken_packs"
    std::optional<bool> suggestRepairIndex;              // "suggest_repair_index"
    std::optional<bool> suggestPrune;                    // "suggest_prune"

    bool operator==(const ResticSummary&) const = default;
};

} // namespace stowlark
