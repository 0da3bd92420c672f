/*
 * Finds the current user's name from $USER, and otherwise from a reentrant password-database
 * lookup by the effective user identifier; either failing gives an empty name.
 */
#include "core/system/RemovableMedia.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace stowlark {

namespace {

std::string passwordDatabaseUserName() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf reports -1 when it suggests no size, so 16384 bytes serve then; a buffer too small
    // for the entry makes getpwuid_r fail, which yields an empty name.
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

} // namespace stowlark
