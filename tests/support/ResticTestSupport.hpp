#pragma once

#include "core/model/StowlarkError.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace stowlark::test {

/// resticExecutable is the restic that tests needing the real one run.
inline constexpr const char* resticExecutable = "/usr/bin/restic";

/// SourceTree is the small tree of files that the restic tests back up: a readme and a file
/// named with glob characters under "docs", a 700 KiB file of random bytes at
/// "data/big.bin", and smallFileCount small files under "many".
struct SourceTree {
    static constexpr const char* globFileName = "a*b[1].txt";
    static constexpr int smallFileCount = 300;

    /// write makes the tree under source.
    static void write(const std::filesystem::path& source);
};

/// pseudoRandomBytes is size bytes that do not compress, always the same for one seed.
std::string pseudoRandomBytes(std::size_t size, std::uint32_t seed);

/// filesUnder lists the regular files below a folder, none when it does not exist.
std::vector<std::filesystem::path> filesUnder(const std::filesystem::path& folder);

/// waitForLockFile waits up to a minute until restic has finished writing a lock in the
/// repository folder: a file named by a 64-digit identifier (while restic writes it, the name
/// carries a "-tmp-" suffix, and unlock ignores it). False when none came.
bool waitForLockFile(const std::filesystem::path& repository);

/// expectError records a failure unless the operation throws a StowlarkError of the case.
template <typename Case> void expectError(const std::function<void()>& operation) {
    try {
        operation();
        ADD_FAILURE() << "no error";
    } catch (const StowlarkError& error) {
        EXPECT_TRUE(error.is<Case>()) << error.code() << ": " << error.what();
    }
}

} // namespace stowlark::test
