#pragma once

#include "engine/process/FileHandle.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace stowlark {

/// OwnedFolder is a folder one run makes for itself inside `parent` (made private first when
/// missing), named "<prefix><this computer>@<this process>-XXXXXX" and holding the lock of its
/// lock file while it lasts, so that the start-up sweep of LeftoverFolders can tell a killed
/// copy's from a running one's, on this computer or another sharing the folder; removed with
/// everything in it when it goes. `folder` is empty when it could not be made.
class OwnedFolder {
public:
    OwnedFolder(const std::filesystem::path& parent, std::string_view prefix);
    ~OwnedFolder();
    OwnedFolder(const OwnedFolder&) = delete;
    OwnedFolder& operator=(const OwnedFolder&) = delete;

    std::optional<std::filesystem::path> folder;

private:
    FileHandle lock_;
};

} // namespace stowlark
