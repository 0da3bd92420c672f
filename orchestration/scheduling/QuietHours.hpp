#pragma once

#include "core/model/JsonCoding.hpp"
#include "core/system/Date.hpp"

#include <cstdint>
#include <string>

namespace stowlark {

class Calendar;

/// QuietHours is a daily window of wall-clock time in which automatic backups wait; it may
/// span midnight. The times are held as given, without range checks.
struct QuietHours {
    std::int64_t startHour = 0;
    std::int64_t startMinute = 0;
    std::int64_t endHour = 0;
    std::int64_t endMinute = 0;
    bool isEnabled = false;

    bool operator==(const QuietHours&) const = default;

    /// contains is true when the window is enabled and the wall clock shows a time in it at
    /// `date`: from the start (included) to the end (excluded). A window whose start equals
    /// its end is empty, not a whole day.
    bool contains(Date date, const Calendar& calendar) const;

    /// displayName is the window as people read it, "22:00 – 07:00"; isEnabled is not shown.
    std::string displayName() const;
};

void to_json(Json& out, const QuietHours& hours);
void from_json(const Json& in, QuietHours& hours);

} // namespace stowlark
