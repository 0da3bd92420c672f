/*
 * Each public function builds a fresh ICU formatter for one pair of styles, owns it only for that
 * call, and passes it with the date to formatted, which returns ICU's text as UTF-8.
 */
#include "setup/documents/DocumentDates.hpp"

#include <memory>
#include <unicode/datefmt.h>
#include <unicode/unistr.h>

namespace stowlark {

namespace {

// Should ICU offer no formatter, the date still appears, in its RFC 3339 form.
std::string formatted(Date date, icu::DateFormat* format) {
    if (format == nullptr) {
        return formatInternetDateTime(date);
    }
    icu::UnicodeString text;
    // ICU takes milliseconds since the epoch, so the seconds are scaled by 1000: 1.5 seconds
    // becomes 1500.
    format->format(unixSeconds(date) * 1000.0, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace

std::string formatLongDateShortTime(Date date) {
    // The created formatter belongs to the caller; the unique_ptr deletes it when the call
    // returns.
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kShort));
    return formatted(date, format.get());
}

std::string formatMediumDate(Date date) {
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium));
    return formatted(date, format.get());
}

std::string formatMediumTime(Date date) {
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium));
    return formatted(date, format.get());
}

} // namespace stowlark
