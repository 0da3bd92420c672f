/*
 * Converts the whole configuration to and from JSON, with the three members under fixed keys and
 * each element converted by its own type's coding.
 */
#include "core/configuration/RepositoryConfiguration.hpp"

namespace stowlark {

void to_json(Json& out, const RepositoryConfiguration& configuration) {
    out = Json{
        {"repositories", configuration.repositories},
        {"schemaVersion", configuration.schemaVersion},
        {"sourceSets", configuration.sourceSets},
    };
}

void from_json(const Json& in, RepositoryConfiguration& configuration) {
    const auto& repositories = json::member(in, "repositories");
    const auto& sourceSets = json::member(in, "sourceSets");
    configuration.schemaVersion = json::integer(in, "schemaVersion");
    // The type check comes before either list is cleared, so a non-array leaves both lists as they
    // were; a failing element throws after its list was cleared.
    if (!repositories.is_array() || !sourceSets.is_array()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, "Expected to decode an array.");
    }
    configuration.repositories.clear();
    for (const auto& repository : repositories) {
        configuration.repositories.push_back(repository.get<Repository>());
    }
    configuration.sourceSets.clear();
    for (const auto& sourceSet : sourceSets) {
        configuration.sourceSets.push_back(sourceSet.get<SourceSet>());
    }
}

} // namespace stowlark
