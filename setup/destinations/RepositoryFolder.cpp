#include "setup/destinations/RepositoryFolder.hpp"

namespace stowlark::RepositoryFolder {

Contents inspect(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Measured with restic 0.14 and 0.18: "config file already exists" for a file, a folder
    // and a dangling link alike, so the entry itself counts, never what it leads to.
    const auto config = fs::symlink_status(folder / "config", error);
    if (error || !fs::exists(config)) {
        return Contents::noConfig;
    }
    // restic answers a config without keys as it answers a wrong password; a backup keeps one
    // file per password in "keys".
    const fs::directory_iterator keys(folder / "keys", error);
    if (!error && keys != fs::directory_iterator()) {
        return Contents::backup;
    }
    return fs::is_directory(config) ? Contents::foreignFolder : Contents::foreignFile;
}

} // namespace stowlark::RepositoryFolder
