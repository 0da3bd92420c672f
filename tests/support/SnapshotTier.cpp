/*
 * Finds the snapshot tier's btrfs file system through environment variables and makes throw-away
 * workspaces on it. btrfsMount and btrfsSubvolume read their variables and throw when one is unset
 * or empty. BtrfsWorkspace makes a unique folder with mkdtemp; its destructor first deletes every
 * subvolume found below that folder with the btrfs tool, then removes what is left.
 */
#include "tests/support/SnapshotTier.hpp"

#include "engine/process/SystemCommand.hpp"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace stowlark::test {

namespace {

namespace fs = std::filesystem;

fs::path tierVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        throw std::runtime_error(std::string(name) +
                                 " is not set: run this binary through tests/tiers/snapshot.sh");
    }
    return value;
}

bool isSubvolumeRoot(const fs::path& folder) {
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a subvolume is never taken for one and
    // deleted.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_ino == 256;
}

} // namespace

fs::path btrfsMount() {
    return tierVariable("STOWLARK_TEST_BTRFS_MOUNT");
}

fs::path btrfsSubvolume() {
    return tierVariable("STOWLARK_TEST_BTRFS_SUBVOLUME");
}

BtrfsWorkspace::BtrfsWorkspace(const fs::path& parent) {
    std::string pattern = (parent / "work-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, which is why the pattern is a mutable
    // string.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("could not make a folder in " + parent.string());
    }
    path_ = pattern;
}

BtrfsWorkspace::~BtrfsWorkspace() {
    // Read-only snapshots cannot be emptied file by file: they go whole, deepest first.
    std::vector<fs::path> subvolumes;
    std::error_code error;
    for (fs::recursive_directory_iterator it(path_, error), end; !error && it != end;
         it.increment(error)) {
        if (isSubvolumeRoot(it->path())) {
            subvolumes.push_back(it->path());
        }
    }
    // Descending path order puts a nested path such as work-ab/s1/inner before work-ab/s1, so
    // inner subvolumes go before the ones holding them.
    std::sort(subvolumes.begin(), subvolumes.end(), std::greater<>());
    for (const auto& subvolume : subvolumes) {
        // A failed delete is swallowed so the destructor never throws; remove_all then takes what
        // it can.
        try {
            SystemCommand::run("/usr/bin/btrfs", {"subvolume", "delete", subvolume.string()}, 120);
        } catch (const std::exception&) {
        }
    }
    fs::remove_all(path_, error);
}

} // namespace stowlark::test
