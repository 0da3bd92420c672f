#pragma once

#include "core/system/Date.hpp"

#include <string>

namespace stowlark {

// The documents a user keeps write dates in the styles of ICU's default locale and time zone,
// which are the user's; the C library's locale and TZ play no part.

/// formatLongDateShortTime writes a date in the long date style and the short time style, as
/// the documents' heading lines show dates.
std::string formatLongDateShortTime(Date date);

/// formatMediumDate writes a date in the medium date style without a time, as the documents'
/// sentences show dates.
std::string formatMediumDate(Date date);

/// formatMediumTime writes the time of day with hours, minutes and seconds and no date, as
/// the application log shows when a line was written.
std::string formatMediumTime(Date date);

} // namespace stowlark
