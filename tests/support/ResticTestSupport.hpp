#pragma once

#include "core/model/StowlarkError.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace stowlark::test {

/// resticUnderTestEnvironmentKey names the variable that points the tests at another restic.
inline constexpr const char* resticUnderTestEnvironmentKey = "STOWLARK_TEST_RESTIC";

/// ownResticCopy is where the build keeps the application's own copy of restic.
std::filesystem::path ownResticCopy();

/// resticUnderTest is the restic the tests run: the one STOWLARK_TEST_RESTIC names, else the
/// application's own copy in the build. When neither is there it says so on standard error,
/// once, and still gives the own copy's path, so that every test that runs restic fails on it
/// instead of quietly running another restic.
std::string resticUnderTest();

/// resticExecutable is the restic that tests needing the real one run.
inline const std::string resticExecutable = resticUnderTest();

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

/// writeResticAsNobody writes, into the folder, a restic that runs as the user nobody (root
/// reads every file) and returns its path. It reads the password from the channel first,
/// since nobody may not open the channel's pipe, which belongs to root; running it needs
/// root.
std::filesystem::path writeResticAsNobody(const std::filesystem::path& folder);

/// giveToNobody makes the user nobody the owner of a folder and everything in it.
void giveToNobody(const std::filesystem::path& root);

/// lockFiles are the finished lock files of a local repository, named by their 64-digit
/// identifiers: restic first writes a "<id>-tmp-<n>" file, which a kill at that moment leaves
/// behind and unlock ignores.
std::vector<std::filesystem::path> lockFiles(const std::filesystem::path& repository);

/// waitForLockFile waits up to a minute for a finished lock file in a local repository.
bool waitForLockFile(const std::filesystem::path& repository);

/// waitForOpenFileUnder waits up to a minute until some process of this machine holds a file
/// under the folder open (read from /proc, so root sees every process): a server reading a
/// repository's pack for restic, for example.
bool waitForOpenFileUnder(const std::filesystem::path& folder);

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
