#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/model/Repository.hpp"
#include "core/model/SourceSet.hpp"

#include <cstdint>
#include <vector>

namespace stowlark {

/// RepositoryConfiguration is the whole configuration file: its layout version, the
/// destinations in the order they were added, and the source sets.
struct RepositoryConfiguration {
    /// currentSchemaVersion is the layout of every new file and the newest this system reads.
    static constexpr std::int64_t currentSchemaVersion = 1;

    std::int64_t schemaVersion = currentSchemaVersion;
    std::vector<Repository> repositories;
    std::vector<SourceSet> sourceSets;

    bool operator==(const RepositoryConfiguration&) const = default;

    /// empty is schema version 1 with no destinations and no source sets.
    static RepositoryConfiguration empty() { return {}; }
};

void to_json(Json& out, const RepositoryConfiguration& configuration);
void from_json(const Json& in, RepositoryConfiguration& configuration);

} // namespace stowlark
