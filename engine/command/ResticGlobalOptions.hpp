#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// ResticGlobalOptions holds restic's global options, the flags that stand before the
/// subcommand of every run.
struct ResticGlobalOptions {
    std::optional<std::filesystem::path> cacheDirectory{};
    bool noCache = false;
    std::optional<std::int64_t> uploadLimitKiBps{};
    std::optional<std::int64_t> downloadLimitKiBps{};
    bool noLock = false;
    /// retryLock is how long restic keeps retrying a locked repository, in seconds.
    std::optional<double> retryLock{};
    /// extendedOptions are restic's "-o key=value" options; the map keeps its keys in
    /// ascending byte order, so the same options always give the same arguments.
    std::map<std::string, std::string> extendedOptions{};

    bool operator==(const ResticGlobalOptions&) const = default;

    /// arguments lists the global flags these options ask for, each flag and its value as
    /// separate arguments.
    std::vector<std::string> arguments() const;
};

} // namespace stowlark
