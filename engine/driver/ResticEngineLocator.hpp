#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

/// ResticEngineLocator decides, once at start-up, which restic executable the driver runs:
/// the program's own copy when it can be executed, otherwise the path named by
/// STOWLARK_ENGINE, otherwise restic on the fixed search path, otherwise the own copy anyway.
struct ResticEngineLocator {
    /// Installation stands for the program's bundle: where the program is, which is where
    /// its own restic is, and where the system's restic may be.
    struct Installation {
        /// programPath is the running executable; its own restic is in the tree it sits in
        /// (ProgramTree), wherever that tree was installed or moved to.
        std::filesystem::path programPath;
        /// searchPath lists, in order, where a restic installed by the system may be.
        std::vector<std::filesystem::path> searchPath;

        /// current is the running program's installation: /proc/self/exe, and
        /// /usr/bin/restic then /usr/local/bin/restic.
        static Installation current();
    };

    /// Environment looks a variable up; nothing comes back when it is not set.
    using Environment = std::function<std::optional<std::string>(const std::string&)>;

    ResticEngineLocator() = delete;

    /// overrideEnvironmentKey names the variable that points at another restic.
    static constexpr std::string_view overrideEnvironmentKey = "STOWLARK_ENGINE";

    /// processEnvironment reads the process environment.
    static Environment processEnvironment();

    /// bundled is the program's own copy of restic, "libexec/stowlark/restic" below the
    /// program's tree, whether it exists or not.
    static std::filesystem::path bundled(const Installation& installation);

    /// isBundled is whether the executable is the program's own copy of restic: the same
    /// file as bundled(installation).
    static bool isBundled(const std::filesystem::path& executable,
                          const Installation& installation);

    /// resolve is the restic the driver runs; it always gives a path, which the process
    /// runner tests before its first run.
    static std::filesystem::path resolve(const Installation& installation,
                                         const Environment& environment = processEnvironment());
};

} // namespace stowlark
