/*
 * Maps restic's repository config between JSON and ResticRepositoryConfig. "version" and "id" are
 * always read and written; "chunker_polynomial" is read as optional and written only when present.
 */
#include "engine/output/ResticRepositoryConfig.hpp"

namespace stowlark {

void from_json(const Json& json, ResticRepositoryConfig& config) {
    config.version = json::integer(json, "version");
    config.id = json::string(json, "id");
    config.chunkerPolynomial = json::optionalString(json, "chunker_polynomial");
}

void to_json(Json& json, const ResticRepositoryConfig& config) {
    json = Json{{"version", config.version}, {"id", config.id}};
    if (config.chunkerPolynomial) {
        json["chunker_polynomial"] = *config.chunkerPolynomial;
    }
}

} // namespace stowlark
