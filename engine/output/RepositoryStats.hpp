#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/model/StowlarkError.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace stowlark {

/// RepositoryStats is what "stats --json" reports, by restic's keys.
struct RepositoryStats {
    std::int64_t totalSize = 0;                 // "total_size", bytes
    std::int64_t totalFileCount = 0;            // "total_file_count"
    std::optional<std::int64_t> snapshotsCount; // "snapshots_count"
    std::optional<std::int64_t> totalBlobCount; // "total_blob_count"

    bool operator==(const RepositoryStats&) const = default;
};

void to_json(Json& json, const RepositoryStats& stats);
void from_json(const Json& json, RepositoryStats& stats);

/// makeRepositoryStats throws the run's error, else decodes restic's whole standard output;
/// missing or empty output, or output that does not decode, is malformedResticOutput.
RepositoryStats makeRepositoryStats(const std::optional<StowlarkError>& error,
                                    const std::optional<std::string>& output);

} // namespace stowlark
