#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/model/StowlarkError.hpp"
#include "engine/output/ResticMessage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// RestoreResult is what a restore yields.
struct RestoreResult {
    std::int64_t filesRestored = 0;
    std::int64_t bytesRestored = 0;
    std::int64_t totalFiles = 0; // the files the restore covered
    double duration = 0;         // seconds

    bool operator==(const RestoreResult&) const = default;
};

void to_json(Json& json, const RestoreResult& result);
void from_json(const Json& json, RestoreResult& result);

/// makeRestoreResult throws the run's error, else reads the last summary (zeros without
/// one: restic 0.14 prints no JSON summary for a restore); the duration is the run's.
RestoreResult makeRestoreResult(const std::optional<StowlarkError>& error,
                                const std::vector<ResticMessage>& messages, double runDuration);

/// unrestoredItemReadings are the snapshot paths that one line of a restore's output may name
/// as an item restic could not restore whole, the likeliest first; none for any other line.
/// restic 0.17 and later write an "error" message "during" "restore" with the "item", which
/// is the one reading. restic 0.14 writes only text, "ignoring error for <path>: <error>",
/// where a path may hold ": " itself: every reading that ends before a ": " is given, the
/// longest first, and the caller takes the first that names a file it finds.
std::vector<std::string> unrestoredItemReadings(const ResticMessage& message);

} // namespace stowlark
