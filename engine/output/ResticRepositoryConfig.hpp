#pragma once

#include "core/model/JsonCoding.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace stowlark {

/// ResticRepositoryConfig is the repository configuration that "cat config" prints.
struct ResticRepositoryConfig {
    std::int64_t version = 0;                     // "version", required
    std::string id;                               // "id", required
    std::optional<std::string> chunkerPolynomial; // "chunker_polynomial"

    bool operator==(const ResticRepositoryConfig&) const = default;
};

void from_json(const Json& json, ResticRepositoryConfig& config);
void to_json(Json& json, const ResticRepositoryConfig& config);

} // namespace stowlark
