#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// ResticStatus is the payload of a "status" line: live progress of a backup or a restore.
/// Counts are files, sizes bytes, times seconds; every field is optional.
struct ResticStatus {
    std::optional<double> percentDone;                    // "percent_done", a fraction
    std::optional<std::int64_t> totalFiles;               // "total_files"
    std::optional<std::int64_t> totalBytes;               // "total_bytes"
    std::optional<std::int64_t> filesDone;                // "files_done" (backup)
    std::optional<std::int64_t> bytesDone;                // "bytes_done" (backup)
    std::optional<std::vector<std::string>> currentFiles; // "current_files"
    std::optional<std::int64_t> errorCount;               // "error_count"
    std::optional<std::int64_t> secondsElapsed;           // "seconds_elapsed"
    std::optional<std::int64_t> secondsRemaining;         // "seconds_remaining"
    std::optional<std::int64_t> filesRestored;            // "files_restored" (restore)
    std::optional<std::int64_t> bytesRestored;            // "bytes_restored" (restore)
    std::optional<std::int64_t> filesSkipped;             // "files_skipped" (restore)
    std::optional<std::int64_t> bytesSkipped;             // "bytes_skipped" (restore)

    /// completedBytes is bytesDone, else bytesRestored: backup and restore progress alike.
    std::optional<std::int64_t> completedBytes() const {
        return bytesDone ? bytesDone : bytesRestored;
    }
    /// completedFiles is filesDone, else filesRestored.
    std::optional<std::int64_t> completedFiles() const {
        return filesDone ? filesDone : filesRestored;
    }

    bool operator==(const ResticStatus&) const = default;
};

} // namespace stowlark
