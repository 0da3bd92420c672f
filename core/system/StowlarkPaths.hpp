#pragma once

#include "core/system/Environment.hpp"

#include <filesystem>
#include <string_view>

namespace stowlark {

/// StowlarkPaths names the folders and files where Stowlark keeps its data. The operations
/// only compute locations: they read the environment at each call, create nothing and never
/// fail.
struct StowlarkPaths {
    StowlarkPaths() = delete;

    /// containerOverrideKey names the variable that, when set and not empty, is the support
    /// folder itself.
    static constexpr std::string_view containerOverrideKey = "STOWLARK_SUPPORT_DIR";

    /// applicationSupport is the override's value unchanged, else the user's data folder +
    /// "Stowlark".
    static std::filesystem::path
    applicationSupport(const Environment& environment = processEnvironment());

    /// cacheDirectory is the override's value + "Cache", else the user's cache folder +
    /// "Stowlark".
    static std::filesystem::path
    cacheDirectory(const Environment& environment = processEnvironment());

    /// configurationFile is applicationSupport + "repositories.json".
    static std::filesystem::path
    configurationFile(const Environment& environment = processEnvironment());

    /// databaseFile is applicationSupport + "history.sqlite".
    static std::filesystem::path
    databaseFile(const Environment& environment = processEnvironment());

    /// logDirectory is applicationSupport + "Logs".
    static std::filesystem::path
    logDirectory(const Environment& environment = processEnvironment());
};

} // namespace stowlark
