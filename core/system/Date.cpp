/*
 * Converts between Dates, seconds and internet date-time text. Every shift is done in 128-bit
 * arithmetic, so that a result outside the 64-bit nanosecond count is caught instead of wrapping.
 * The typed shifts and the double datePlus all end in dateFromWide, which refuses what does not
 * fit. addingSeconds and the parser turn that refusal into the nearest Date limit. Parsing reads
 * fixed positions, then an optional fraction, then Z or an offset, and checks the calendar only
 * after the whole text has matched.
 */
#include "core/system/Date.hpp"

#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <limits>
#include <type_traits>

namespace stowlark {

namespace {

using namespace std::chrono;

// Reads exactly count digits from `at`, and writes out only when all of them lie inside the text
// and are digits; for example, "202" fails for a four-digit year.
bool readDigits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) {
        return false;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

bool expect(std::string_view text, std::size_t at, char c) {
    return at < text.size() && text[at] == c;
}

// Every tick count here is taken as nanoseconds, which shiftedDate's nanosecondsPerUnit relies on.
static_assert(std::is_same_v<system_clock::duration, nanoseconds>);

// Wide holds any tick count times any unit a chrono duration names, and their sums.
__extension__ typedef __int128 Wide;

// The range check makes the narrowing cast exact: one tick past the 64-bit maximum gives nothing
// rather than a date near the minimum.
std::optional<Date> dateFromWide(Wide ticks) {
    if (ticks < std::numeric_limits<std::int64_t>::min() ||
        ticks > std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return Date{nanoseconds{static_cast<std::int64_t>(ticks)}};
}

} // namespace

std::optional<Date> detail::shiftedDate(Date date, std::int64_t count,
                                        std::int64_t nanosecondsPerUnit, bool backwards) {
    // Both factors are 64-bit, so the product and the sum below stay within __int128; for example,
    // the largest count of hours times 3.6e12 ns is about 3.3e31.
    const Wide offset = static_cast<Wide>(count) * nanosecondsPerUnit;
    const Wide ticks = date.time_since_epoch().count();
    return dateFromWide(backwards ? ticks - offset : ticks + offset);
}

std::optional<Date> datePlus(Date date, duration<double> offset) {
    // Sub-nanosecond parts are dropped toward zero: 1.0000000019 s becomes about 1 000 000 001 ns.
    const double ticks = std::trunc(offset.count() * 1e9);
    // Beyond ±2^63 nanoseconds no Date is reached from any other.
    if (!(std::fabs(ticks) < 0x1p64)) {
        return std::nullopt;
    }
    return dateFromWide(Wide{date.time_since_epoch().count()} + static_cast<Wide>(ticks));
}

double secondsBetween(Date from, Date to) {
    // Dates clamped to the clock's ends are further apart than the clock's range.
    std::int64_t difference = 0;
    // When the exact difference does not fit 64 bits, the two dates' seconds are subtracted as
    // doubles instead, which cannot overflow but rounds.
    if (__builtin_sub_overflow(to.time_since_epoch().count(), from.time_since_epoch().count(),
                               &difference)) {
        return unixSeconds(to) - unixSeconds(from);
    }
    return duration<double>(nanoseconds{difference}).count();
}

Date dateFromUnixSeconds(double seconds) {
    return addingSeconds(Date{}, seconds);
}

Date addingSeconds(Date date, double seconds) {
    if (std::isnan(seconds)) {
        return date;
    }
    // The sign of the request picks the limit: +1e12 seconds gives Date::max().
    return datePlus(date, duration<double>(seconds))
        .value_or(seconds < 0 ? Date::min() : Date::max());
}

double unixSeconds(Date date) {
    return duration<double>(date.time_since_epoch()).count();
}

std::string formatInternetDateTime(Date date) {
    // floor rounds toward the past, so a date 0.5 s before the epoch writes as
    // 1969-12-31T23:59:59Z.
    const auto seconds = floor<std::chrono::seconds>(date);
    const auto day = floor<days>(seconds);
    const year_month_day ymd{day};
    // seconds - day lies in [0, 86400), so hh_mm_ss splits it without a sign.
    const hh_mm_ss time{seconds - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       time.hours().count(), time.minutes().count(), time.seconds().count());
}

std::optional<Date> parseInternetDateTime(std::string_view text, bool allowFraction) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // Positions are fixed: a one-digit month or a missing seconds field fails here, before any
    // range check.
    if (!readDigits(text, 0, 4, y) || !expect(text, 4, '-') || !readDigits(text, 5, 2, mo) ||
        !expect(text, 7, '-') || !readDigits(text, 8, 2, d) ||
        !(expect(text, 10, 'T') || expect(text, 10, 't')) || !readDigits(text, 11, 2, h) ||
        !expect(text, 13, ':') || !readDigits(text, 14, 2, mi) || !expect(text, 16, ':') ||
        !readDigits(text, 17, 2, s)) {
        return std::nullopt;
    }
    std::size_t at = 19;
    nanoseconds fraction{0};
    // Without allowFraction, a "." at position 19 reaches the suffix test and fails.
    if (allowFraction && expect(text, at, '.')) {
        ++at;
        std::size_t digits = 0;
        std::int64_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // A tenth digit would be finer than a nanosecond, so it rejects the text rather than
            // being dropped.
            if (digits == 9) {
                return std::nullopt;
            }
            value = value * 10 + (text[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        // Scales the digits to nanoseconds: ".25" reads 25 from 2 digits and becomes 250 000 000.
        for (std::size_t i = digits; i < 9; ++i) {
            value *= 10;
        }
        fraction = nanoseconds{value};
    }
    minutes offset{0};
    if (expect(text, at, 'Z') || expect(text, at, 'z')) {
        ++at;
    } else if (expect(text, at, '+') || expect(text, at, '-')) {
        const int sign = text[at] == '-' ? -1 : 1;
        int oh = 0, om = 0;
        if (!readDigits(text, at + 1, 2, oh) || !expect(text, at + 3, ':') ||
            !readDigits(text, at + 4, 2, om) || oh > 23 || om > 59) {
            return std::nullopt;
        }
        // The offset is local time's lead over UTC, and it is subtracted below: 12:00+02:00 is
        // 10:00Z. The position then moves past the sign, hh, the colon and mm.
        offset = minutes{sign * (oh * 60 + om)};
        at += 6;
    } else {
        return std::nullopt;
    }
    // Anything after the suffix, even a space, rejects the text.
    if (at != text.size()) {
        return std::nullopt;
    }
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                             day{static_cast<unsigned>(d)}};
    // ok() rejects dates such as February 30; a seconds value of 60 admits a leap second, which
    // the sum below carries into the next minute.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60) {
        return std::nullopt;
    }
    // A nanosecond clock holds only about 1678 to 2261; restic writes Go's zero time
    // "0001-01-01T00:00:00Z" (and can write year 9999) for a node's times, and an
    // approximate time keeps the record where a refusal would lose it.
    const auto whole = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} - offset;
    // The fraction is the starting point and the whole seconds are the shift, so an out-of-range
    // sum clamps by the sign of the whole seconds.
    return datePlus(Date{fraction}, whole.time_since_epoch())
        .value_or(whole.time_since_epoch() < seconds{0} ? Date::min() : Date::max());
}

} // namespace stowlark
