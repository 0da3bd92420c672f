#pragma once

#include "core/system/Date.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace stowlark::test {

/// ForeignLock is a lock that another computer holds, or left, on a local repository: written
/// as restic writes its own (its JSON, encrypted and authenticated with the repository's
/// master key, named by the SHA-256 of the file), with a host name, process and time of the
/// test's choosing, which restic itself cannot be told to write.
struct ForeignLock {
    std::string hostname = "other-box";
    std::int64_t processID = 4242;
    /// renewedAt is the time the lock says it was last renewed.
    Date renewedAt = std::chrono::system_clock::now();
    bool exclusive = true;

    /// writeInto writes the lock into the repository's locks folder, opening its first key
    /// with the password, and answers the lock file's path. Throws std::runtime_error when the
    /// key cannot be read or opened.
    std::filesystem::path writeInto(const std::filesystem::path& repository,
                                    const std::string& password) const;
};

} // namespace stowlark::test
