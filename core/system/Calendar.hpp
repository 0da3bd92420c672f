#pragma once

#include "core/system/Date.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace stowlark {

/// Calendar is the Gregorian calendar of one time zone: where each local day starts and which
/// moment lies a number of calendar days away. Copies share one read-only time zone; safe to
/// use from any thread.
class Calendar {
public:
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

private:
    struct Implementation;
    explicit Calendar(std::shared_ptr<const Implementation> implementation);

    std::shared_ptr<const Implementation> implementation_;
};

} // namespace stowlark
