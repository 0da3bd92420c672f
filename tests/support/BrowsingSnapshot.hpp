#pragma once

#include "core/secrets/ResticRepositoryReference.hpp"
#include "engine/output/ResticSnapshot.hpp"

#include <cstddef>
#include <filesystem>
#include <string>

namespace stowlark::test {

/// BrowsingSnapshot is a repository with one snapshot of two folders, "home" and "other",
/// whose names are awkward: spaces, a line feed, bytes that are not UTF-8, numbered and
/// mixed-case names, glob characters, an empty folder, a symbolic link, 210 files named
/// "hit-NNN.txt" and one large file. Made once per test process with the real restic.
struct BrowsingSnapshot {
    static constexpr std::size_t hitCount = 210;
    static constexpr std::size_t largeFileSize = std::size_t{96} * 1024 * 1024;
    static constexpr const char* globName = "glob*[1]?.txt";
    static constexpr const char* nonUtf8Name = "caf\xe9.txt";

    std::filesystem::path folder;
    /// home and other are the backed-up folders, as the snapshot names them.
    std::string home;
    std::string other;
    ResticRepositoryReference repository;
    ResticSnapshot snapshot;

    std::filesystem::path repositoryFolder() const { return folder / "repo"; }
    std::filesystem::path cacheFolder() const { return folder / "cache"; }
};

/// browsingSnapshot makes the repository on first use and answers it afterwards.
const BrowsingSnapshot& browsingSnapshot();

/// MovedRepository makes a repository unreachable while it lives, so that any listing of it
/// fails, and puts it back as it goes.
class MovedRepository {
public:
    explicit MovedRepository(std::filesystem::path repository)
        : repository_(std::move(repository)) {
        std::filesystem::rename(repository_, aside());
    }
    ~MovedRepository() { std::filesystem::rename(aside(), repository_); }
    MovedRepository(const MovedRepository&) = delete;
    MovedRepository& operator=(const MovedRepository&) = delete;

private:
    std::filesystem::path aside() const { return repository_.string() + ".aside"; }
    std::filesystem::path repository_;
};

/// filesEqual is true when the two files hold the same bytes, compared piece by piece.
bool filesEqual(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace stowlark::test
