#include "setup/destinations/FullDiskAccess.hpp"

#include "core/system/UserFolders.hpp"

#include <cstdio>

namespace stowlark::FullDiskAccess {

namespace {

/// readsOneByte is true when the file opens and yields at least one byte; an empty file
/// proves nothing.
bool readsOneByte(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    char byte = 0;
    const bool read = std::fread(&byte, 1, 1, file) == 1;
    std::fclose(file);
    return read;
}

bool pathExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

const std::vector<std::filesystem::path>& privacyDatabasePaths() {
    static const std::vector<std::filesystem::path> paths = {
        UserFolders::home() / "Library/Application Support/com.apple.TCC/TCC.db",
        "/Library/Application Support/com.apple.TCC/TCC.db",
    };
    return paths;
}

Status status() {
    // Linux keeps no privacy database, so on this system neither file exists and the answer
    // is unknown without anything being probed.
    return status(privacyDatabasePaths());
}

Status status(const std::vector<std::filesystem::path>& databases) {
    bool anyExists = false;
    for (const auto& path : databases) {
        if (!pathExists(path)) {
            continue;
        }
        anyExists = true;
        if (readsOneByte(path)) {
            return Status::granted;
        }
    }
    return anyExists ? Status::denied : Status::unknown;
}

std::vector<std::filesystem::path> protectedUserData(const std::filesystem::path& home) {
    return {home / "Library/Mail", home / "Library/Messages", home / "Library/Safari",
            home / "Library/Containers/com.apple.mail",
            home / "Pictures/Photos Library.photoslibrary"};
}

std::vector<std::filesystem::path> unreadableUserData(const std::filesystem::path& home) {
    std::vector<std::filesystem::path> unreadable;
    for (const auto& path : protectedUserData(home)) {
        if (!pathExists(path)) {
            continue;
        }
        std::error_code error;
        const auto type = std::filesystem::status(path, error).type();
        if (error || type == std::filesystem::file_type::not_found) {
            unreadable.push_back(path);
        } else if (type == std::filesystem::file_type::directory) {
            std::filesystem::directory_iterator listing(path, error);
            if (error) {
                unreadable.push_back(path);
            }
        } else if (!readsOneByte(path)) {
            unreadable.push_back(path);
        }
    }
    return unreadable;
}

std::optional<std::filesystem::path>
engineProbePath(const std::vector<std::filesystem::path>& databases) {
    for (const auto& path : databases) {
        if (pathExists(path)) {
            return path;
        }
    }
    return std::nullopt;
}

Status verifyEngineInheritsAccess(const std::optional<std::filesystem::path>& probePath,
                                  const Probe& runProbe,
                                  const std::vector<std::filesystem::path>& databases) {
    const auto path = probePath ? probePath : engineProbePath(databases);
    if (!path) {
        return Status::unknown;
    }
    return runProbe(*path) ? Status::granted : Status::denied;
}

std::string consequenceExplanation(const std::vector<std::filesystem::path>& unreadable) {
    constexpr std::string_view snapshot =
        "It is also what lets Stowlark take the snapshot it backs up from; without it, backups "
        "read the live disk.";
    if (unreadable.empty()) {
        return "Stowlark can read everything you have asked it to back up. " +
               std::string(snapshot);
    }
    std::string names;
    for (std::size_t i = 0; i < unreadable.size(); ++i) {
        if (i > 0) {
            names += i + 1 == unreadable.size() ? " and " : ", ";
        }
        names += unreadable[i].filename().string();
    }
    return "Without Full Disk Access, " + names + " will not be in your backup. " +
           "Everything else will be, so this is easy to miss until you need those files. " +
           std::string(snapshot);
}

} // namespace stowlark::FullDiskAccess
