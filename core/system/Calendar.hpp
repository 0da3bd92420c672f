#pragma once

#include "core/system/Date.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace stowlark {

/// Calendar does wall-clock arithmetic in one time zone: the hour and minute a moment shows,
/// a time of day on a moment's local date, and the next moment that shows a time of day. Each
/// local day is formed anew from its date, never by adding 24 hours, so days of 23 and 25
/// hours come out right. A wall-clock time that a daylight-saving change skips becomes the
/// next time that exists; one that it repeats is taken at its first occurrence. Safe to use
/// from any thread.
class Calendar {
public:
    /// TimeOfDay is an hour (0 to 23) and a minute (0 to 59) on the wall clock.
    struct TimeOfDay {
        std::int64_t hour = 0;
        std::int64_t minute = 0;
        bool operator==(const TimeOfDay&) const = default;
    };

    /// Calendar works in the time zone with the given IANA identifier ("Europe/Berlin"); an
    /// unknown identifier behaves as UTC.
    explicit Calendar(const std::string& timeZoneID);

    /// current is the calendar of this computer's time zone as it is set now (TZ, else the
    /// system's configured zone).
    static Calendar current();

    /// timeZoneID is the identifier of the calendar's time zone.
    std::string timeZoneID() const;

    /// timeOfDay is the hour and minute that the wall clock shows at the moment.
    std::optional<TimeOfDay> timeOfDay(Date moment) const;

    /// dateBySetting is the moment at hour:minute:00 on the local date of `day`; none when
    /// the hour or minute is out of range.
    std::optional<Date> dateBySetting(std::int64_t hour, std::int64_t minute, Date day) const;

    /// nextDate is the first moment after `after` at hour:minute:00; none when the hour or
    /// minute is out of range.
    std::optional<Date> nextDate(std::int64_t hour, std::int64_t minute, Date after) const;

private:
    struct Zone;
    explicit Calendar(std::shared_ptr<const Zone> zone);

    std::shared_ptr<const Zone> zone_;
};

} // namespace stowlark
