#pragma once

#include "core/system/Date.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace stowlark {

/// RestoreFolders are the rules for the folders that restores and previews write into: always
/// a new folder, never one inside a folder the system backs up, and never a name from the
/// repository that leads out of it.
namespace RestoreFolders {

/// maximumVariant is the highest number a numbered variant of a folder name carries.
inline constexpr int maximumVariant = 499;

/// folderName is "Stowlark Restore " and the snapshot's time as "yyyy-MM-dd HH.mm" in the
/// process's time zone and locale.
std::string folderName(Date snapshotTime);

/// NewFolder is a folder made for a restore: where it is, whether its name is a numbered
/// variant, and the outermost folder made for it: itself, or the first of the missing parents
/// made with it.
struct NewFolder {
    std::filesystem::path folder;
    bool renamed = false;
    std::filesystem::path outermostMade;
};

/// createUniqueDestination creates the folder, or when anything already has its name the
/// first free variant "name (2)" to "name (499)", with missing parents; throws
/// RestoreError::couldNotCreateDestination.
NewFolder createUniqueDestination(const std::filesystem::path& base);

/// removeFoldersHoldingNothing takes back, after a failed restore, the folders made for it
/// that hold no file: every empty folder inside the new folder, deepest first, then the
/// folder itself and outward each parent made for it, each only while it is empty. Whatever
/// holds anything else (a file of any size, a link, a folder that cannot be read) stays, with
/// the folders around it; links are never followed.
void removeFoldersHoldingNothing(const NewFolder& made) noexcept;

/// checkOutsideBackedUpFolders throws RestoreError::destinationInsideBackedUpFolder when the
/// folder is one of the backed-up paths or lies inside one; "~" stands for home.
void checkOutsideBackedUpFolders(const std::filesystem::path& destination,
                                 const std::vector<std::string>& backedUpPaths,
                                 const std::filesystem::path& home);

/// localName is a name from the repository as the name of a file in a local folder; throws
/// malformedResticOutput unless it is one plain path component, which cannot lead out of the
/// folder. (The file is then created exclusively, so a link in its place is not followed.)
std::filesystem::path localName(const std::string& name);

} // namespace RestoreFolders

} // namespace stowlark
