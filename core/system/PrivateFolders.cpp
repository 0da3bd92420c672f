/*
 * Creates a chain of folders with owner-only permissions. It walks up from the target collecting
 * each path that stat cannot find, then creates them from the topmost down, so each parent exists
 * before its child.
 */
#include "core/system/PrivateFolders.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace stowlark {

namespace {

bool isFolder(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

void createPrivateFolders(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return;
    }
    std::vector<std::filesystem::path> missing;
    for (auto path = folder; !path.empty(); path = path.parent_path()) {
        struct stat info {};
        // The walk stops at the first path that exists, or at the root, whose parent_path is
        // itself. For /a/b/c with only /a present, missing holds /a/b/c, then /a/b.
        if (::stat(path.c_str(), &info) == 0 || path == path.parent_path()) {
            break;
        }
        missing.push_back(path);
    }
    for (auto path = missing.rbegin(); path != missing.rend(); ++path) {
        if (::mkdir(path->c_str(), 0700) == 0) {
            // The umask may have taken more than the bits of group and others.
            ::chmod(path->c_str(), 0700);
            continue;
        }
        const int error = errno;
        // Another process may have made it in the meantime.
        if (error != EEXIST || !isFolder(*path)) {
            // An EEXIST for something that is not a folder, such as a file, is reported as
            // ENOTDIR.
            throw std::system_error(error == EEXIST ? ENOTDIR : error, std::generic_category(),
                                    "create the folder " + path->string());
        }
    }
    // This catches a target that already existed as a file, since then nothing was missing and the
    // loop above never ran.
    if (!isFolder(folder)) {
        throw std::system_error(ENOTDIR, std::generic_category(),
                                "create the folder " + folder.string());
    }
}

bool tryCreatePrivateFolders(const std::filesystem::path& folder) noexcept {
    try {
        createPrivateFolders(folder);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace stowlark
