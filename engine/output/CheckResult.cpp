/*
 * Builds a CheckResult from a finished restic check run, and converts CheckResult and its Depth to
 * and from JSON. makeCheckResult throws any error other than a corrupted pack, then takes counts,
 * damaged packs and advice from the last summary message, merging in the corrupted-pack error
 * where there is one. Depth is written as a named case, with a subset's text under "_0".
 */
#include "engine/output/CheckResult.hpp"

#include "engine/output/BackupResult.hpp"

#include <algorithm>

namespace stowlark {

CheckResult makeCheckResult(const std::optional<StowlarkError>& error,
                            const std::vector<ResticMessage>& messages, double runDuration,
                            bool readAllData, const std::optional<std::string>& readDataSubset) {
    CheckResult result;
    // Reading all data wins over a subset: readAllData true with subset "1/5" still gives
    // readAllData.
    result.depth = readAllData      ? CheckResult::Depth::readAllData()
                   : readDataSubset ? CheckResult::Depth::readDataSubset(*readDataSubset)
                                    : CheckResult::Depth::structureOnly();
    const auto* corrupted = error ? error->getIf<StowlarkError::CorruptedPack>() : nullptr;
    // Only a CorruptedPack error turns into a result; every other error is rethrown unchanged.
    if (error && corrupted == nullptr) {
        throw *error;
    }
    const ResticSummary* summary = lastSummary(messages);
    // With no summary message, a default-constructed ResticSummary is read in its place, so each
    // field below takes its value_or fallback.
    const ResticSummary none;
    if (summary == nullptr) {
        summary = &none;
    }
    requireCountsNotNegative(*summary, "check");
    result.errorCount = summary->numErrors.value_or(0);
    result.brokenPacks = summary->brokenPacks.value_or(std::vector<std::string>{});
    if (corrupted != nullptr) {
        // A corrupted pack always counts as at least one error: a summary numErrors of 0 becomes
        // 1, while 3 stays 3.
        result.errorCount = std::max<std::int64_t>(result.errorCount, 1);
        // The summary's list is kept whenever it is present, even when empty; the error's packs
        // are used only when brokenPacks is absent.
        if (!summary->brokenPacks) {
            result.brokenPacks = corrupted->packs;
        }
    }
    result.suggestsRepairIndex = summary->suggestRepairIndex.value_or(false);
    result.suggestsPrune = summary->suggestPrune.value_or(false);
    result.duration = runDuration;
    return result;
}

void to_json(Json& json, const CheckResult::Depth& depth) {
    if (const auto* subset = depth.get_if<CheckResult::Depth::ReadDataSubset>()) {
        json = json::encodeCase("readDataSubset", Json{{"_0", subset->subset}});
    } else if (depth.is<CheckResult::Depth::ReadAllData>()) {
        json = json::encodeCase("readAllData");
    } else {
        json = json::encodeCase("structureOnly");
    }
}

void from_json(const Json& json, CheckResult::Depth& depth) {
    const auto name = json::caseName(json, {"structureOnly", "readDataSubset", "readAllData"});
    const Json& payload = json::casePayload(json, name);
    if (name == "readDataSubset") {
        depth = CheckResult::Depth::readDataSubset(json::string(payload, "_0"));
    } else if (name == "readAllData") {
        depth = CheckResult::Depth::readAllData();
    } else {
        depth = CheckResult::Depth::structureOnly();
    }
}

void to_json(Json& json, const CheckResult& result) {
    json = Json{{"errorCount", result.errorCount},
                {"brokenPacks", result.brokenPacks},
                {"suggestsRepairIndex", result.suggestsRepairIndex},
                {"suggestsPrune", result.suggestsPrune},
                {"duration", result.duration},
                {"depth", result.depth}};
}

void from_json(const Json& json, CheckResult& result) {
    result.errorCount = json::integer(json, "errorCount");
    result.brokenPacks = json::strings(json, "brokenPacks");
    result.suggestsRepairIndex = json::boolean(json, "suggestsRepairIndex");
    result.suggestsPrune = json::boolean(json, "suggestsPrune");
    result.duration = json::number(json, "duration");
    from_json(json::member(json, "depth"), result.depth);
}

} // namespace stowlark
