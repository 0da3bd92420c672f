#pragma once

#include "core/secrets/ResticRepositoryReference.hpp"

#include <filesystem>
#include <string>

namespace stowlark::test {

/// VersionedRepository is a repository with three versions of one folder: "a.txt" reads
/// "one", "two", "three" in turn, and the last version adds "b.txt". Its password is
/// "versions password". Made once per test process with the real restic.
struct VersionedRepository {
    std::filesystem::path folder;
    std::string source;
    ResticRepositoryReference repository;
};

/// versionedRepository makes the repository on first use and answers it afterwards.
const VersionedRepository& versionedRepository();

} // namespace stowlark::test
