#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace stowlark {

/// currentUserName is $USER when it is set and not empty, else the login name of the
/// process's user in the password database (empty when neither is known).
std::string currentUserName();

/// removableMediaRoot is the folder under which this computer mounts the current user's
/// removable disks: /media/<user>, or /run/media/<user> when only that one exists.
std::string removableMediaRoot();

/// removableMediaRoot decides the same for a given user name, with folderExists telling
/// which folders exist; an empty user name gives the shared roots themselves.
std::string removableMediaRoot(std::string_view userName,
                               const std::function<bool(const std::string&)>& folderExists);

/// diskOfFolderIsPresent is whether the disk that holds `folder` is there to be written: false
/// only for a folder on a removable disk (under mediaRoot) whose mount folder, mediaRoot's
/// child, is gone, as when the disk is unplugged. A folder that is gone from a disk that is
/// there (deleted or renamed on the system disk, or on a mounted removable one) is on a present
/// disk: what is wrong with it is for its own runs to tell.
bool diskOfFolderIsPresent(const std::filesystem::path& folder,
                           const std::filesystem::path& mediaRoot);

} // namespace stowlark
