/*
 * Derives every Stowlark location from one root folder: the STOWLARK_SUPPORT_DIR override when it
 * is set and not empty, else a "Stowlark" folder in the user's XDG data or cache folder. The
 * configuration, database and log paths all hang off applicationSupport, so the override moves
 * them together.
 */
#include "core/system/StowlarkPaths.hpp"

#include "core/system/UserFolders.hpp"

namespace stowlark {

namespace {

namespace fs = std::filesystem;

constexpr const char* productFolder = "Stowlark";

std::optional<fs::path> overrideFolder(const Environment& environment) {
    if (auto value =
            nonEmptyVariable(environment, std::string(StowlarkPaths::containerOverrideKey))) {
        return fs::path(*value);
    }
    return std::nullopt;
}

} // namespace

fs::path StowlarkPaths::applicationSupport(const Environment& environment) {
    if (auto folder = overrideFolder(environment)) {
        return *folder;
    }
    return UserFolders::applicationSupport(environment) / productFolder;
}

fs::path StowlarkPaths::cacheDirectory(const Environment& environment) {
    if (auto folder = overrideFolder(environment)) {
        // With the override, the cache lies inside the support folder rather than in the XDG cache
        // folder, so everything named here sits under the one folder.
        return *folder / "Cache";
    }
    return UserFolders::caches(environment) / productFolder;
}

fs::path StowlarkPaths::configurationFile(const Environment& environment) {
    return applicationSupport(environment) / "repositories.json";
}

fs::path StowlarkPaths::databaseFile(const Environment& environment) {
    return applicationSupport(environment) / "history.sqlite";
}

fs::path StowlarkPaths::logDirectory(const Environment& environment) {
    return applicationSupport(environment) / "Logs";
}

} // namespace stowlark
