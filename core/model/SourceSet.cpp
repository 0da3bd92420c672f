/*
 * Builds the suggested home-folder source set and codes SourceSet to and from JSON, one key per
 * member with the same names in both directions. Destination IDs are read through a local helper
 * that rejects a non-array value with a DecodingError.
 */
#include "core/model/SourceSet.hpp"

#include <fmt/format.h>

namespace stowlark {

namespace {

// Throws a typeMismatch DecodingError naming the found JSON type when the value is not an array;
// each element is then converted with get<RepositoryID>, whose own failure propagates unchanged.
std::vector<RepositoryID> repositoryIDs(const Json& value) {
    if (!value.is_array()) {
        throw DecodingError(
            DecodingError::Kind::typeMismatch,
            fmt::format("Expected to decode an array but found {} instead.", value.type_name()));
    }
    std::vector<RepositoryID> ids;
    ids.reserve(value.size());
    for (const auto& element : value) {
        ids.push_back(element.get<RepositoryID>());
    }
    return ids;
}

} // namespace

SourceSet SourceSet::suggestedForHomeFolder(const std::string& home,
                                            const std::vector<RepositoryID>& destinations) {
    // Each call draws its id from SourceSetID::random, and the destinations are copied in the
    // order given, repeats included.
    return SourceSet{
        .id = SourceSetID::random(),
        .name = "Home folder",
        .paths = {home},
        .excludes = ExcludeRuleSet::macOSDefaults(),
        .destinationIDs = destinations,
        .schedule = BackupSchedule::hourly(),
        .isEnabled = true,
        .stayOnOneFileSystem = true,
    };
}

// These key names must match the ones from_json reads, or stored source sets stop decoding.
void to_json(Json& out, const SourceSet& sourceSet) {
    out = Json::object();
    out["id"] = sourceSet.id;
    out["name"] = sourceSet.name;
    out["paths"] = sourceSet.paths;
    out["excludes"] = sourceSet.excludes;
    out["destinationIDs"] = sourceSet.destinationIDs;
    out["schedule"] = sourceSet.schedule;
    out["isEnabled"] = sourceSet.isEnabled;
    out["stayOnOneFileSystem"] = sourceSet.stayOnOneFileSystem;
}

// Members are assigned straight into sourceSet in this order, so if a later member throws, the
// earlier ones have already been overwritten.
void from_json(const Json& in, SourceSet& sourceSet) {
    sourceSet.id = json::member(in, "id").get<SourceSetID>();
    sourceSet.name = json::string(in, "name");
    sourceSet.paths = json::strings(in, "paths");
    sourceSet.excludes = json::member(in, "excludes").get<ExcludeRuleSet>();
    // Goes through repositoryIDs so that a destinationIDs value that is not an array is reported
    // as a typeMismatch naming the type found.
    sourceSet.destinationIDs = repositoryIDs(json::member(in, "destinationIDs"));
    sourceSet.schedule = json::member(in, "schedule").get<BackupSchedule>();
    sourceSet.isEnabled = json::boolean(in, "isEnabled");
    sourceSet.stayOnOneFileSystem = json::boolean(in, "stayOnOneFileSystem");
}

} // namespace stowlark
