#include "core/system/Calendar.hpp"

#include <cmath>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace stowlark {

namespace {

using namespace std::chrono;

// ICU counts milliseconds; a Date's finer part is dropped towards the past.
UDate icuDate(Date date) {
    return static_cast<UDate>(floor<milliseconds>(date.time_since_epoch()).count());
}

// dateFromICU converts through whole milliseconds, exactly; only a moment beyond the range of
// a Date goes through seconds, where it is clamped.
Date dateFromICU(UDate millis) {
    if (!(std::fabs(millis) < 9.2e15)) {
        return dateFromUnixSeconds(millis / 1000);
    }
    return Date{} + duration_cast<system_clock::duration>(
                        milliseconds(static_cast<milliseconds::rep>(millis)));
}

bool isTimeOfDay(std::int64_t hour, std::int64_t minute) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

} // namespace

struct Calendar::Zone {
    std::unique_ptr<icu::TimeZone> timeZone;

    // calendar is a fresh calendar for one computation: ICU calendars keep state between
    // calls and are not safe to share between threads.
    std::unique_ptr<icu::Calendar> calendar() const {
        UErrorCode status = U_ZERO_ERROR;
        auto result = std::make_unique<icu::GregorianCalendar>(*timeZone, status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
        result->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        result->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        return result;
    }

    // onLocalDay is the moment at hour:minute:00 on the local date of `moment` moved by
    // dayOffset days, computed from that date itself, never by adding 24 hours.
    std::optional<Date> onLocalDay(Date moment, int32_t dayOffset, std::int64_t hour,
                                   std::int64_t minute) const {
        const auto calendar = this->calendar();
        if (!calendar) {
            return std::nullopt;
        }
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

Calendar::Calendar(const std::string& timeZoneID) {
    auto zone = std::make_shared<Zone>();
    zone->timeZone.reset(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID.c_str())));
    zone_ = std::move(zone);
}

Calendar::Calendar(std::shared_ptr<const Zone> zone) : zone_(std::move(zone)) {}

Calendar Calendar::current() {
    // detectHostTimeZone reads TZ and the system's zone anew, unlike ICU's cached default.
    auto zone = std::make_shared<Zone>();
    zone->timeZone.reset(icu::TimeZone::detectHostTimeZone());
    return Calendar(std::move(zone));
}

std::string Calendar::timeZoneID() const {
    icu::UnicodeString id;
    std::string result;
    return zone_->timeZone->getID(id).toUTF8String(result);
}

std::optional<Calendar::TimeOfDay> Calendar::timeOfDay(Date moment) const {
    const auto calendar = zone_->calendar();
    if (!calendar) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(icuDate(moment), status);
    const TimeOfDay time{calendar->get(UCAL_HOUR_OF_DAY, status),
                         calendar->get(UCAL_MINUTE, status)};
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
    return zone_->onLocalDay(day, 0, hour, minute);
}

std::optional<Date> Calendar::nextDate(std::int64_t hour, std::int64_t minute, Date after) const {
    if (!isTimeOfDay(hour, minute)) {
        return std::nullopt;
    }
    // Today's time may have passed (or, when repeated, its first occurrence may have); the
    // next day's always lies ahead, and a third covers a zone that skipped a whole day.
    for (int32_t offset = 0; offset < 3; ++offset) {
        const auto candidate = zone_->onLocalDay(after, offset, hour, minute);
        if (candidate && *candidate > after) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace stowlark
