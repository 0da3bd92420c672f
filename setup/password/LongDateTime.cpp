/*
 * Formats a date with ICU's long-date, short-time formatter for the default locale, and falls back
 * to the Internet date format when ICU cannot create one.
 */
#include "setup/password/LongDateTime.hpp"

#include <memory>
#include <unicode/datefmt.h>
#include <unicode/unistr.h>

namespace stowlark {

std::string formatLongDateShortTime(Date date) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kShort));
    if (!format) {
        return formatInternetDateTime(date);
    }
    icu::UnicodeString text;
    // ICU takes milliseconds since the epoch.
    format->format(unixSeconds(date) * 1000.0, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace stowlark
