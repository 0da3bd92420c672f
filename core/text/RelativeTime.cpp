/*
 * Turns the distance between two moments into a localized phrase such as "in 2 hours". A
 * RelativeTimeFormatter builds its ICU formatter once, makes a fresh calendar on each call to
 * phrase, and picks the largest calendar unit with a nonzero difference. Because the formatter is
 * shared, formatting takes place under the object's mutex. RelativeTime keeps one static formatter
 * per style, answers "just now" under a minute, and its Ago forms clamp future dates to the
 * reference.
 */
#include "core/text/RelativeTime.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>

namespace stowlark {

namespace {

// A unit and a signed count: positive when the moment follows the reference, negative when it
// precedes it.
struct CalendarComponent {
    URelativeDateTimeUnit unit;
    int32_t value;
};

// The units from the largest down, as the calendar fields whose difference counts them.
constexpr std::pair<UCalendarDateFields, URelativeDateTimeUnit> unitFields[] = {
    {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
    {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
    {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
    {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
};

UDate icuDate(Date date) {
    return static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

// largestComponent walks the calendar from the reference towards the moment one unit at a
// time; the first unit with a whole difference is the one the phrase uses, its count truncated.
CalendarComponent largestComponent(icu::Calendar& calendar, UDate moment, UDate reference) {
    UErrorCode status = U_ZERO_ERROR;
    // fieldDifference moves the calendar forward by the difference it returns, but the loop stops
    // at the first nonzero one. For example, from January 1 to March 15 the year difference is 0
    // and the month difference is 2.
    calendar.setTime(reference, status);
    for (const auto& [field, unit] : unitFields) {
        const int32_t difference = calendar.fieldDifference(moment, field, status);
        if (U_FAILURE(status)) {
            break;
        }
        if (difference != 0) {
            return {unit, difference};
        }
    }
    // Reached when the moments are equal or the calendar fails: zero seconds.
    return {UDAT_REL_UNIT_SECOND, 0};
}

} // namespace

struct RelativeTimeFormatter::Implementation {
    icu::Locale locale;
    std::unique_ptr<icu::TimeZone> timeZone;
    std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
    std::mutex lock;
};

RelativeTimeFormatter::RelativeTimeFormatter(UnitsStyle style, const std::string& localeName,
                                             const std::string& timeZoneID)
    : implementation_(std::make_unique<Implementation>()) {
    auto& self = *implementation_;
    self.locale = localeName.empty() ? icu::Locale::getDefault() : icu::Locale(localeName.c_str());
    // Without an ID, the calendar made in phrase uses ICU's default zone.
    if (!timeZoneID.empty()) {
        self.timeZone.reset(icu::TimeZone::createTimeZone(timeZoneID.c_str()));
    }
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
        self.locale, nullptr, style == UnitsStyle::abbreviated ? UDAT_STYLE_SHORT : UDAT_STYLE_LONG,
        UDISPCTX_CAPITALIZATION_NONE, status);
    // On failure the formatter stays null, and phrase then returns an empty string.
    if (U_SUCCESS(status)) {
        self.formatter = std::move(formatter);
    }
}

RelativeTimeFormatter::~RelativeTimeFormatter() = default;

std::string RelativeTimeFormatter::phrase(Date moment, Date reference) const {
    auto& self = *implementation_;
    UErrorCode status = U_ZERO_ERROR;
    // A calendar is made per call because largestComponent moves it; the shared formatter alone
    // needs the lock.
    std::unique_ptr<icu::Calendar> calendar(
        self.timeZone ? icu::Calendar::createInstance(*self.timeZone, self.locale, status)
                      : icu::Calendar::createInstance(self.locale, status));
    // ICU fails only without its data files; the phrase is then left empty rather than wrong.
    if (U_FAILURE(status) || !calendar || !self.formatter) {
        return {};
    }
    const auto component = largestComponent(*calendar, icuDate(moment), icuDate(reference));
    icu::UnicodeString text;
    {
        std::lock_guard guard(self.lock);
        self.formatter->formatNumeric(component.value, component.unit, text, status);
    }
    std::string result;
    if (U_FAILURE(status)) {
        return result;
    }
    return text.toUTF8String(result);
}

namespace {

std::string relativePhrase(const RelativeTimeFormatter& formatter, Date moment, Date reference) {
    // The absolute value is used, so a minute either side of the reference gives "just now" before
    // the formatter is reached.
    if (std::fabs(secondsBetween(reference, moment)) < 60) {
        return "just now";
    }
    return formatter.phrase(moment, reference);
}

} // namespace

std::string RelativeTime::compact(Date moment, Date reference) {
    // Built on the first call and shared by every caller from then on, which is why phrase locks
    // around formatting.
    static const RelativeTimeFormatter formatter(RelativeTimeFormatter::UnitsStyle::abbreviated);
    return relativePhrase(formatter, moment, reference);
}

std::string RelativeTime::spelled(Date moment, Date reference) {
    static const RelativeTimeFormatter formatter(RelativeTimeFormatter::UnitsStyle::full);
    return relativePhrase(formatter, moment, reference);
}

std::string RelativeTime::compactAgo(Date recorded, Date reference) {
    // A recorded date later than the reference is treated as the reference itself, so it reads
    // "just now" rather than as a future time.
    return compact(std::min(recorded, reference), reference);
}

std::string RelativeTime::spelledAgo(Date recorded, Date reference) {
    return spelled(std::min(recorded, reference), reference);
}

// The 7200 seconds lie past the one-minute shortcut and give an hour difference of −2. This builds
// only the compact formatter; spelled's is still built on its first use.
void RelativeTime::prepare() {
    // Hours apart, so that the formatter and the calendar both do their work.
    compact(dateFromUnixSeconds(0), dateFromUnixSeconds(7200));
}

} // namespace stowlark
