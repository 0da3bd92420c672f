/*
 * Picks the restic executable the driver runs. resolve tries, in order, the bundled copy below the
 * program's tree, then the path named by the override variable, then each system location in
 * searchPath. If none of these is usable, it falls back to the bundled path. Lookups go through
 * the injected Environment function, so a caller can pass its own lookup instead of the process
 * environment.
 */
#include "engine/driver/ResticEngineLocator.hpp"

#include "core/system/ProgramTree.hpp"

#include <cstdlib>
#include <unistd.h>

namespace stowlark {

namespace {

// Only a regular file this process may execute counts. A missing path sets error and yields false
// instead of throwing.
bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

} // namespace

ResticEngineLocator::Installation ResticEngineLocator::Installation::current() {
    return {ProgramTree::current().program(), {"/usr/bin/restic", "/usr/local/bin/restic"}};
}

ResticEngineLocator::Environment ResticEngineLocator::processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
}

std::filesystem::path ResticEngineLocator::bundled(const Installation& installation) {
    return ProgramTree(installation.programPath).ownRestic();
}

bool ResticEngineLocator::isBundled(const std::filesystem::path& executable,
                                    const Installation& installation) {
    std::error_code error;
    // When either path does not exist, equivalent sets error and returns false, so a missing
    // bundled copy is never reported as bundled.
    return std::filesystem::equivalent(executable, bundled(installation), error) && !error;
}

std::filesystem::path ResticEngineLocator::resolve(const Installation& installation,
                                                   const Environment& environment) {
    const auto candidate = bundled(installation);
    if (isExecutableFile(candidate)) {
        return candidate;
    }
    // A variable that is set but empty counts as unset.
    const auto named = environment(std::string(overrideEnvironmentKey));
    if (named && !named->empty()) {
        // Taken as it stands, neither tested nor resolved beyond the current folder.
        return std::filesystem::absolute(*named);
    }
    // Without a usable own copy, Debian's restic package serves.
    for (const auto& systemCopy : installation.searchPath) {
        if (isExecutableFile(systemCopy)) {
            return systemCopy;
        }
    }
    // Nothing executable was found, so the bundled path is returned: resolve never yields an empty
    // path.
    return candidate;
}

} // namespace stowlark
