#pragma once

#include "core/system/Date.hpp"

#include <string>

namespace stowlark {

/// formatLongDateShortTime writes a date in the long date style and the short time style of
/// the user's locale and time zone, as the documents a user keeps show dates.
std::string formatLongDateShortTime(Date date);

} // namespace stowlark
