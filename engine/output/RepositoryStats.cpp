/*
 * Encodes and decodes restic's stats JSON, and turns a finished stats run into RepositoryStats or
 * an exception.
 */
#include "engine/output/RepositoryStats.hpp"

#include "engine/output/ResticJSONStream.hpp"
#include "engine/process/LineAccumulator.hpp"

namespace stowlark {

RepositoryStats makeRepositoryStats(const std::optional<StowlarkError>& error,
                                    const std::optional<std::string>& output) {
    // A run error wins over any output the run left behind.
    if (error) {
        throw *error;
    }
    if (!output || output->empty()) {
        throw StowlarkError::malformedResticOutput("`restic stats` produced no output");
    }
    // The whole output is decoded as one object, under the same length limit as line-by-line
    // output.
    return ResticJSONStream(LineAccumulator::defaultMaximumLineLength)
        .decodeObject<RepositoryStats>(*output);
}

void to_json(Json& json, const RepositoryStats& stats) {
    json = Json{{"total_size", stats.totalSize}, {"total_file_count", stats.totalFileCount}};
    // The optional counts are written only when present, so decoding the result gives back equal
    // stats.
    if (stats.snapshotsCount) {
        json["snapshots_count"] = *stats.snapshotsCount;
    }
    if (stats.totalBlobCount) {
        json["total_blob_count"] = *stats.totalBlobCount;
    }
}

void from_json(const Json& json, RepositoryStats& stats) {
    // total_size is read as required, unlike the keys after it.
    stats.totalSize = json::integer(json, "total_size");
    // restic 0.17 and later leave the count out in the raw-data mode, which counts no files
    // (0.14 writes 0 there).
    stats.totalFileCount = json::optionalInteger(json, "total_file_count").value_or(0);
    stats.snapshotsCount = json::optionalInteger(json, "snapshots_count");
    stats.totalBlobCount = json::optionalInteger(json, "total_blob_count");
}

} // namespace stowlark
