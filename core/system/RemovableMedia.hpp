#pragma once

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

} // namespace stowlark
