#pragma once

#include "core/model/Identifiers.hpp"
#include "core/model/JsonCoding.hpp"
#include "core/model/RepositoryBackend.hpp"
#include "core/system/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace stowlark {

/// Repository is a destination: one restic repository, where it lives and how often it is
/// checked and drilled.
struct Repository {
    RepositoryID id;
    std::string name;
    RepositoryBackend backend;
    Date createdAt{};
    /// resticRepositoryID is restic's own identifier of the repository, once known.
    std::optional<std::string> resticRepositoryID;
    bool isPaused = false;
    std::int64_t structureCheckIntervalDays = 0;
    std::int64_t readDataCheckIntervalDays = 0;
    double readDataPercentage = 0;
    std::int64_t restoreDrillIntervalDays = 0;
    std::int64_t drillFileCount = 0;

    bool operator==(const Repository&) const = default;

    /// resticLocation is the backend's repository text for restic.
    std::string resticLocation() const { return backend.resticLocation(); }
};

void to_json(Json& out, const Repository& repository);
void from_json(const Json& in, Repository& repository);

} // namespace stowlark
