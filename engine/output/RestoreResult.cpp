#include "engine/output/RestoreResult.hpp"

#include "engine/output/BackupResult.hpp"

namespace stowlark {

RestoreResult makeRestoreResult(const std::optional<StowlarkError>& error,
                                const std::vector<ResticMessage>& messages, double runDuration) {
    if (error) {
        throw *error;
    }
    RestoreResult result;
    if (const ResticSummary* summary = lastSummary(messages)) {
        requireCountsNotNegative(*summary, "restore");
        result.filesRestored = summary->filesRestored.value_or(0);
        result.bytesRestored = summary->bytesRestored.value_or(0);
        result.totalFiles = summary->totalFiles.value_or(0);
    }
    result.duration = runDuration;
    return result;
}

void to_json(Json& json, const RestoreResult& result) {
    json = Json{{"filesRestored", result.filesRestored},
                {"bytesRestored", result.bytesRestored},
                {"totalFiles", result.totalFiles},
                {"duration", result.duration}};
}

void from_json(const Json& json, RestoreResult& result) {
    result.filesRestored = json::integer(json, "filesRestored");
    result.bytesRestored = json::integer(json, "bytesRestored");
    result.totalFiles = json::integer(json, "totalFiles");
    result.duration = json::number(json, "duration");
}

} // namespace stowlark
