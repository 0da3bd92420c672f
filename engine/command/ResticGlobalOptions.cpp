/*
 * Turns ResticGlobalOptions into restic's global flags, adding each one only when it is set. The
 * order is fixed: cache directory, the cache switch, upload and download limits, locking, and then
 * the extended options in the map's key order.
 */
#include "engine/command/ResticGlobalOptions.hpp"

#include "engine/command/ResticDuration.hpp"

#include <fmt/format.h>

namespace stowlark {

std::vector<std::string> ResticGlobalOptions::arguments() const {
    std::vector<std::string> args;
    if (cacheDirectory) {
        args.insert(args.end(), {"--cache-dir", cacheDirectory->string()});
    }
    if (noCache) {
        args.emplace_back("--no-cache");
    }
    if (uploadLimitKiBps) {
        args.insert(args.end(), {"--limit-upload", fmt::format("{}", *uploadLimitKiBps)});
    }
    if (downloadLimitKiBps) {
        args.insert(args.end(), {"--limit-download", fmt::format("{}", *downloadLimitKiBps)});
    }
    if (noLock) {
        args.emplace_back("--no-lock");
    }
    if (retryLock) {
        // The seconds are written as restic duration text, so 120 gives "2m" and 90 gives "90s".
        args.insert(args.end(), {"--retry-lock", formatResticDuration(*retryLock)});
    }
    for (const auto& [key, value] : extendedOptions) {
        // Each key and value are joined by "=" into one argument after "--option".
        args.insert(args.end(), {"--option", key + "=" + value});
    }
    return args;
}

} // namespace stowlark
