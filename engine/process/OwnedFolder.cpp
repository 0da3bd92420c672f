#include "engine/process/OwnedFolder.hpp"

#include "core/system/PrivateFolders.hpp"
#include "engine/process/LeftoverFolders.hpp"

#include <cstdlib>

namespace stowlark {

OwnedFolder::OwnedFolder(const std::filesystem::path& parent, std::string_view prefix) {
    tryCreatePrivateFolders(parent);
    std::string pattern = (parent / (LeftoverFolders::ownedPrefix(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) {
        folder = pattern;
        lock_ = LeftoverFolders::hold(*folder);
    }
}

OwnedFolder::~OwnedFolder() {
    if (folder) {
        std::error_code ignored;
        // Removed under the lock: no sweep takes the folder for a killed copy's meanwhile.
        std::filesystem::remove_all(*folder, ignored);
    }
}

} // namespace stowlark
