#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stowlark {

/// OperationProgress is where a running backup or restore stands, as the progress bars and the
/// menu-bar item show it.
struct OperationProgress {
    /// fractionComplete is from 0 to 1.
    double fractionComplete = 0;
    /// filesDone counts files processed (backup) or restored (restore).
    std::int64_t filesDone = 0;
    /// totalFiles is 0 until restic reports it.
    std::int64_t totalFiles = 0;
    std::int64_t bytesDone = 0;
    /// totalBytes is 0 until restic reports it.
    std::int64_t totalBytes = 0;
    /// throughput is the rate over the last few seconds, in bytes per second.
    double throughput = 0;
    /// estimatedTimeRemaining is in seconds, absent while no estimate is given; when present
    /// it is finite and above 0.
    std::optional<double> estimatedTimeRemaining;
    /// currentItem is the shortened path of the item being read.
    std::optional<std::string> currentItem;
    /// errorCount counts the errors restic has met so far.
    std::int64_t errorCount = 0;

    bool operator==(const OperationProgress&) const = default;
};

} // namespace stowlark
