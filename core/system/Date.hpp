#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <ratio>
#include <string>
#include <string_view>

namespace stowlark {

/// Date is a point in time, as the system clock counts it.
using Date = std::chrono::system_clock::time_point;

namespace detail {
// shiftedDate is date + sign × count × nanosecondsPerUnit, computed without overflow.
std::optional<Date> shiftedDate(Date date, std::int64_t count, std::int64_t nanosecondsPerUnit,
                                bool backwards);
} // namespace detail

/// datePlus is `date` moved forward by `offset` (back for a negative one), or nothing when
/// the result lies beyond what a Date holds (about 1678 to 2261). Every shift of a date goes
/// through it or dateMinus: plain arithmetic on the clock's tick count wraps around to
/// another date instead.
template <std::signed_integral Rep, typename Period>
std::optional<Date> datePlus(Date date, std::chrono::duration<Rep, Period> offset) {
    using PerUnit = std::ratio_divide<Period, std::nano>;
    static_assert(PerUnit::den == 1, "a Date counts whole nanoseconds");
    return detail::shiftedDate(date, offset.count(), PerUnit::num, false);
}

/// dateMinus is `date` moved back by `offset`, or nothing beyond what a Date holds.
template <std::signed_integral Rep, typename Period>
std::optional<Date> dateMinus(Date date, std::chrono::duration<Rep, Period> offset) {
    using PerUnit = std::ratio_divide<Period, std::nano>;
    static_assert(PerUnit::den == 1, "a Date counts whole nanoseconds");
    return detail::shiftedDate(date, offset.count(), PerUnit::num, true);
}

/// datePlus moves `date` by a number of seconds that need not be whole (nanoseconds
/// rounded toward zero); nothing for a NaN or beyond what a Date holds.
std::optional<Date> datePlus(Date date, std::chrono::duration<double> offset);

/// secondsBetween is the signed number of seconds from `from` to `to`.
double secondsBetween(Date from, Date to);

/// dateFromUnixSeconds is the date that many seconds after 1970-01-01T00:00:00Z, stopping at
/// the earliest or latest Date beyond them; a NaN gives the epoch.
Date dateFromUnixSeconds(double seconds);

/// addingSeconds is the date the given seconds later (earlier when negative), stopping at the
/// earliest or latest Date rather than overflowing; not a number leaves the date unchanged.
Date addingSeconds(Date date, double seconds);

/// unixSeconds is the seconds since 1970-01-01T00:00:00Z, fractions included.
double unixSeconds(Date date);

/// formatInternetDateTime writes a date as UTC with whole seconds and the suffix Z
/// (YYYY-MM-DDThh:mm:ssZ); the fraction of a second is dropped.
std::string formatInternetDateTime(Date date);

/// parseInternetDateTime reads YYYY-MM-DDThh:mm:ss followed by "Z" or an offset ±hh:mm.
/// With allowFraction, a "." and 1 to 9 digits may follow the seconds. Anything else,
/// including an impossible calendar date, gives nothing. A valid date beyond the clock's
/// range (about 1678 to 2261) gives the earliest or latest Date. The process locale plays
/// no part.
std::optional<Date> parseInternetDateTime(std::string_view text, bool allowFraction);

} // namespace stowlark
