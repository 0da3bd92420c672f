#pragma once

#include "core/system/Date.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace stowlark {

/// Calendar is the Gregorian calendar of one time zone: where each local day starts, which
/// moment lies a number of calendar days away, the wall-clock time of a moment and the moments
/// that show a given time of day. Each local day is formed anew from its date, never by adding
/// 24 hours, so days of 23 and 25 hours come out right; a wall-clock time that a clock change
/// skips becomes the next time that exists, one that it repeats is taken at its first
/// occurrence. Copies share one read-only time zone; safe to use from any thread.
class Calendar {
public:
    /// TimeOfDay is an hour (0 to 23) and a minute (0 to 59) on the wall clock.
    struct TimeOfDay {
        std::int64_t hour = 0;
        std::int64_t minute = 0;
        bool operator==(const TimeOfDay&) const = default;
    };

    /// current is the calendar of the process's time zone (TZ, else /etc/localtime).
    static Calendar current();

    /// Calendar uses the named time zone, an identifier such as "Europe/Berlin"; an unknown
    /// identifier behaves as UTC.
    explicit Calendar(const std::string& timeZoneID);

    /// timeZoneID is the identifier of the calendar's time zone.
    std::string timeZoneID() const;

    /// startOfDay is the first moment of the local day that holds date: its midnight, or the
    /// first moment after it where a clock change skips midnight.
    Date startOfDay(Date date) const;

    /// addingDays moves date by whole calendar days, keeping its local time of day (a day may
    /// last 23 or 25 hours); nothing when the result lies beyond the range of a Date.
    std::optional<Date> addingDays(std::int64_t days, Date date) const;

    /// timeOfDay is the hour and minute that the wall clock shows at the moment.
    std::optional<TimeOfDay> timeOfDay(Date moment) const;

    /// dateBySetting is the moment at hour:minute:00 on the local date of `day`; none when
    /// the hour or minute is out of range.
    std::optional<Date> dateBySetting(std::int64_t hour, std::int64_t minute, Date day) const;

    /// nextDate is the first moment after `after` at hour:minute:00; none when the hour or
    /// minute is out of range.
    std::optional<Date> nextDate(std::int64_t hour, std::int64_t minute, Date after) const;

private:
    struct Implementation;
    explicit Calendar(std::shared_ptr<const Implementation> implementation);

    std::shared_ptr<const Implementation> implementation_;
};

} // namespace stowlark
