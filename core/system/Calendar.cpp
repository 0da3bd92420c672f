#include "core/system/Calendar.hpp"

#include <cmath>
#include <mutex>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace stowlark {

namespace {

UDate icuDate(Date date) {
    using namespace std::chrono;
    return static_cast<UDate>(floor<milliseconds>(date.time_since_epoch()).count());
}

std::optional<Date> dateFromICU(UDate milliseconds) {
    // Beyond 2^63 the count itself does not fit; datePlus refuses the rest of what a Date
    // cannot hold.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) >= 0x1p63) {
        return std::nullopt;
    }
    return datePlus(Date{}, std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds)));
}

bool isTimeOfDay(std::int64_t hour, std::int64_t minute) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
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

    // onLocalDay is the moment at hour:minute:00 on the local date of `moment` moved by
    // dayOffset days, formed from that date itself, never by adding 24 hours.
    std::optional<Date> onLocalDay(Date moment, int32_t dayOffset, std::int64_t hour,
                                   std::int64_t minute) const {
        std::lock_guard guard(lock);
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(icuDate(moment), status);
        const int32_t year = calendar->get(UCAL_EXTENDED_YEAR, status);
        const int32_t month = calendar->get(UCAL_MONTH, status);
        const int32_t day = calendar->get(UCAL_DATE, status);
        // A day past the month's end is carried into the next month.
        calendar->clear();
        calendar->set(UCAL_EXTENDED_YEAR, year);
        calendar->set(UCAL_MONTH, month);
        calendar->set(UCAL_DATE, day + dayOffset);
        calendar->set(UCAL_HOUR_OF_DAY, static_cast<int32_t>(hour));
        calendar->set(UCAL_MINUTE, static_cast<int32_t>(minute));
        const UDate result = calendar->getTime(status);
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        return dateFromICU(result);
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

std::optional<Calendar::TimeOfDay> Calendar::timeOfDay(Date moment) const {
    const auto& self = *implementation_;
    std::lock_guard guard(self.lock);
    UErrorCode status = U_ZERO_ERROR;
    self.calendar->setTime(icuDate(moment), status);
    const TimeOfDay time{self.calendar->get(UCAL_HOUR_OF_DAY, status),
                         self.calendar->get(UCAL_MINUTE, status)};
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return time;
}

std::optional<Date> Calendar::dateBySetting(std::int64_t hour, std::int64_t minute,
                                            Date day) const {
    if (!isTimeOfDay(hour, minute)) {
        return std::nullopt;
    }
    return implementation_->onLocalDay(day, 0, hour, minute);
}

std::optional<Date> Calendar::nextDate(std::int64_t hour, std::int64_t minute, Date after) const {
    if (!isTimeOfDay(hour, minute)) {
        return std::nullopt;
    }
    // Today's time may have passed (or, when repeated, its first occurrence may have); the
    // next day's always lies ahead, and a third covers a zone that skipped a whole day.
    for (int32_t offset = 0; offset < 3; ++offset) {
        const auto candidate = implementation_->onLocalDay(after, offset, hour, minute);
        if (candidate && *candidate > after) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace stowlark
