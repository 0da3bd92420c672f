/*
 * Encodes and decodes a Repository as a JSON object with one key per field. to_json writes
 * createdAt as internet date-time text and leaves out resticRepositoryID when it is absent.
 * from_json reads every other key through the strict json readers, so a missing, null or wrongly
 * typed field throws DecodingError.
 */
#include "core/model/Repository.hpp"

namespace stowlark {

void to_json(Json& out, const Repository& repository) {
    out = Json::object();
    out["id"] = repository.id;
    out["name"] = repository.name;
    out["backend"] = repository.backend;
    out["createdAt"] = formatInternetDateTime(repository.createdAt);
    if (repository.resticRepositoryID) {
        out["resticRepositoryID"] = *repository.resticRepositoryID;
    }
    out["isPaused"] = repository.isPaused;
    out["structureCheckIntervalDays"] = repository.structureCheckIntervalDays;
    out["readDataCheckIntervalDays"] = repository.readDataCheckIntervalDays;
    out["readDataPercentage"] = repository.readDataPercentage;
    out["restoreDrillIntervalDays"] = repository.restoreDrillIntervalDays;
    out["drillFileCount"] = repository.drillFileCount;
}

void from_json(const Json& in, Repository& repository) {
    repository.id = json::member(in, "id").get<RepositoryID>();
    repository.name = json::string(in, "name");
    repository.backend = json::member(in, "backend").get<RepositoryBackend>();
    const auto createdAt = parseInternetDateTime(json::string(in, "createdAt"), false);
    // Text that parseInternetDateTime cannot read fails as dataCorrupted, not typeMismatch, since
    // the JSON type itself was right.
    if (!createdAt) {
        throw DecodingError(DecodingError::Kind::dataCorrupted,
                            "Expected date string to be ISO8601-formatted.");
    }
    repository.createdAt = *createdAt;
    // A missing or null resticRepositoryID reads as nullopt.
    repository.resticRepositoryID = json::optionalString(in, "resticRepositoryID");
    repository.isPaused = json::boolean(in, "isPaused");
    // Interval and count fields reject fractions: 7.0 reads as 7, while 7.5 throws dataCorrupted.
    repository.structureCheckIntervalDays = json::integer(in, "structureCheckIntervalDays");
    repository.readDataCheckIntervalDays = json::integer(in, "readDataCheckIntervalDays");
    repository.readDataPercentage = json::number(in, "readDataPercentage");
    repository.restoreDrillIntervalDays = json::integer(in, "restoreDrillIntervalDays");
    repository.drillFileCount = json::integer(in, "drillFileCount");
}

} // namespace stowlark
