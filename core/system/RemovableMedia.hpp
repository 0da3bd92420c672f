#pragma once

#include <string>

namespace stowlark {

/// currentUserName is $USER when it is set and not empty, else the login name of the
/// process's user in the password database (empty when neither is known).
std::string currentUserName();

} // namespace stowlark
