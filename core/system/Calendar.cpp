#include "core/system/Calendar.hpp"

#include <cmath>
#include <limits>
#include <mutex>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace stowlark {

namespace {

UDate icuDate(Date date) {
    using namespace std::chrono;
    return static_cast<UDate>(floor<milliseconds>(date.time_since_epoch()).count());
}

// The milliseconds since 1970 that a Date can hold, with a margin for rounding.
constexpr double dateLimitMilliseconds =
    static_cast<double>(std::numeric_limits<Date::rep>::max()) / 1e6 - 1;

std::optional<Date> dateFromICU(UDate milliseconds) {
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > dateLimitMilliseconds) {
        return std::nullopt;
    }
    return Date{std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds))};
}

} // namespace

// One ICU calendar per time zone, shared by the copies of a Calendar; ICU calendars keep
// their working fields in the object, so every use takes the lock.
struct Calendar::Implementation {
    std::unique_ptr<icu::GregorianCalendar> calendar;
    mutable std::mutex lock;

    explicit Implementation(icu::TimeZone* timeZone) {
        UErrorCode status = U_ZERO_ERROR;
        calendar = std::make_unique<icu::GregorianCalendar>(timeZone, status);
        // A day begins at the first midnight when the clock repeats it, and at the first
        // moment after midnight when the clock skips it.
        calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    }
};

Calendar Calendar::current() {
    return Calendar(std::make_shared<const Implementation>(icu::TimeZone::detectHostTimeZone()));
}

Calendar::Calendar(const std::string& timeZoneID)
    : implementation_(std::make_shared<const Implementation>(
          icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID)))) {}

Calendar::Calendar(std::shared_ptr<const Implementation> implementation)
    : implementation_(std::move(implementation)) {}

std::string Calendar::timeZoneID() const {
    std::lock_guard guard(implementation_->lock);
    icu::UnicodeString id;
    std::string text;
    return implementation_->calendar->getTimeZone().getID(id).toUTF8String(text);
}

Date Calendar::startOfDay(Date date) const {
    const auto& self = *implementation_;
    std::lock_guard guard(self.lock);
    UErrorCode status = U_ZERO_ERROR;
    self.calendar->setTime(icuDate(date), status);
    for (const auto field : {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND}) {
        self.calendar->set(field, 0);
    }
    const UDate start = self.calendar->getTime(status);
    // Only a date at the very ends of the clock's range has a start of day beyond it.
    return U_SUCCESS(status) ? dateFromICU(start).value_or(date) : date;
}

std::optional<Date> Calendar::addingDays(std::int64_t days, Date date) const {
    // A Date spans fewer than 600 years, so a larger move leaves its range whatever the start.
    constexpr std::int64_t dayLimit = 600 * 366;
    if (days > dayLimit || days < -dayLimit) {
        return std::nullopt;
    }
    const auto& self = *implementation_;
    std::lock_guard guard(self.lock);
    UErrorCode status = U_ZERO_ERROR;
    self.calendar->setTime(icuDate(date), status);
    self.calendar->add(UCAL_DATE, static_cast<int32_t>(days), status);
    const UDate moved = self.calendar->getTime(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return dateFromICU(moved);
}

} // namespace stowlark
