#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace stowlark {

/// Date is a point in time, as the system clock counts it.
using Date = std::chrono::system_clock::time_point;

/// secondsBetween is the signed number of seconds from `from` to `to`.
double secondsBetween(Date from, Date to);

/// dateFromUnixSeconds is the date that many seconds after 1970-01-01T00:00:00Z.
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
