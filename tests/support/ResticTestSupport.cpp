/*
 * Helpers shared by the restic tests: choosing the restic binary, building a fixed source tree,
 * listing files, running restic as the user nobody, and polling the machine for lock files or open
 * files. Both polling helpers check every 100 ms, up to 600 times.
 */
#include "tests/support/ResticTestSupport.hpp"

#include "tests/support/TestSupport.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace stowlark::test {

std::filesystem::path ownResticCopy() {
    return STOWLARK_TEST_OWN_RESTIC;
}

std::string resticUnderTest() {
    // An empty variable counts as unset.
    if (const char* named = std::getenv(resticUnderTestEnvironmentKey); named && *named) {
        return named;
    }
    const std::string ownCopy = ownResticCopy().string();
    // Only executability is checked; the own copy's path is returned whether or not the check
    // passes.
    if (::access(ownCopy.c_str(), X_OK) != 0) {
        // stdio, not std::cerr: this runs while the test program's statics are being made.
        std::fprintf(stderr,
                     "The tests run the application's own restic, and there is none at %s: run "
                     "./scripts/install-deps.sh and build again, or name another restic in %s.\n",
                     ownCopy.c_str(), resticUnderTestEnvironmentKey);
    }
    return ownCopy;
}

void SourceTree::write(const std::filesystem::path& source) {
    writeFile(source / "docs" / "readme.txt", "hello from the readme\n");
    writeFile(source / "docs" / globFileName, "a name full of glob characters\n");
    // The fixed seed gives the same 716800 bytes on every run.
    writeFile(source / "data" / "big.bin", pseudoRandomBytes(700 * 1024, 12345));
    for (int i = 0; i < smallFileCount; ++i) {
        writeFile(source / "many" / ("file-" + std::to_string(i) + ".txt"),
                  "small " + std::to_string(i));
    }
}

std::string pseudoRandomBytes(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed;
    for (auto& byte : bytes) {
        // A linear congruential step modulo 2^32, where unsigned overflow wraps; only the top 8
        // bits are kept. For seed 0 the first state is 1013904223, and its top byte is 60.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::vector<std::filesystem::path> filesUnder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    return files;
}

std::filesystem::path writeResticAsNobody(const std::filesystem::path& folder) {
    const auto wrapper = folder / "restic-as-nobody";
    // The wrapper evaluates the password command as the caller, before setpriv drops to uid and
    // gid 65534.
    writeFile(wrapper, "#!/bin/sh\n"
                       "if [ -n \"$RESTIC_PASSWORD_COMMAND\" ]; then\n"
                       "  RESTIC_PASSWORD=$(eval \"$RESTIC_PASSWORD_COMMAND\")\n"
                       "  export RESTIC_PASSWORD; unset RESTIC_PASSWORD_COMMAND\n"
                       "fi\n"
                       "exec setpriv --reuid=65534 --regid=65534 --clear-groups "
                       "'" +
                           resticExecutable + "' \"$@\"\n");
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    return wrapper;
}

void giveToNobody(const std::filesystem::path& root) {
    // The root is changed first, and lchown changes symlinks themselves rather than their targets.
    ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0) << root;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
}

std::vector<std::filesystem::path> lockFiles(const std::filesystem::path& repository) {
    std::vector<std::filesystem::path> locks;
    for (auto& file : filesUnder(repository / "locks")) {
        const auto name = file.filename().string();
        // Only names of exactly 64 lowercase hex digits count, so longer "<id>-tmp-<n>" names are
        // left out.
        if (name.size() == 64 && name.find_first_not_of("0123456789abcdef") == std::string::npos) {
            locks.push_back(std::move(file));
        }
    }
    return locks;
}

bool waitForLockFile(const std::filesystem::path& repository) {
    // 600 turns of 100 ms give about one minute.
    for (int i = 0; i < 600; ++i) {
        if (!lockFiles(repository).empty()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool waitForOpenFileUnder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    // Resolves symlinks so the prefix matches the link targets; the trailing "/" keeps folder
    // "/a/b" from matching "/a/bc/x".
    const auto prefix = fs::weakly_canonical(folder).string() + "/";
    const auto holdsOneOpen = [&] {
        // Errors are ignored, so processes that vanish and fd folders that cannot be read are
        // skipped, and a failed read_symlink yields an empty path.
        std::error_code ignored;
        for (const auto& process : fs::directory_iterator("/proc", ignored)) {
            for (const auto& descriptor : fs::directory_iterator(process.path() / "fd", ignored)) {
                if (fs::read_symlink(descriptor.path(), ignored).string().starts_with(prefix)) {
                    return true;
                }
            }
        }
        return false;
    };
    for (int i = 0; i < 600; ++i) {
        if (holdsOneOpen()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace stowlark::test
