#include "core/system/RemovableMedia.hpp"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace stowlark {

namespace {

std::string userFolder(std::string root, std::string_view userName) {
    if (!userName.empty()) {
        root += "/";
        root += userName;
    }
    return root;
}

std::string passwordDatabaseUserName() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
        result == nullptr || result->pw_name == nullptr) {
        return {};
    }
    return result->pw_name;
}

} // namespace

std::string currentUserName() {
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') {
        return user;
    }
    return passwordDatabaseUserName();
}

std::string removableMediaRoot() {
    return removableMediaRoot(currentUserName(), [](const std::string& folder) {
        std::error_code error;
        return std::filesystem::is_directory(folder, error);
    });
}

std::string removableMediaRoot(std::string_view userName,
                               const std::function<bool(const std::string&)>& folderExists) {
    // Debian's udisks mounts under /media/<user>; Fedora and Arch use /run/media/<user>.
    const auto media = userFolder("/media", userName);
    if (folderExists(media)) {
        return media;
    }
    const auto runMedia = userFolder("/run/media", userName);
    if (folderExists(runMedia)) {
        return runMedia;
    }
    return media;
}

} // namespace stowlark
