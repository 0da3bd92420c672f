#pragma once

#include <cstdint>
#include <filesystem>

namespace stowlark {

/// RestoreReport is the result of one restore.
struct RestoreReport {
    /// destination is the folder that was created and restored into.
    std::filesystem::path destination;
    std::int64_t filesRestored = 0;
    std::int64_t bytesRestored = 0;
    /// duration is the seconds from just before restic started until the history was written.
    double duration = 0;
    /// destinationWasRenamed is true when the first-choice folder name was taken and a
    /// numbered variant was used.
    bool destinationWasRenamed = false;

    bool operator==(const RestoreReport&) const = default;
};

} // namespace stowlark
