#include "core/system/Clock.hpp"

#include <cmath>

namespace stowlark {

namespace {

using namespace std::chrono;

// shifted adds seconds to a date, stopping at the limits of what a Date holds rather than
// overflowing its signed tick count.
Date shifted(Date date, double seconds) {
    using Ticks = system_clock::duration;
    const double ticksPerSecond = static_cast<double>(Ticks::period::den) / Ticks::period::num;
    const double delta = seconds * ticksPerSecond;
    const Date limit = delta < 0 ? Date::min() : Date::max();
    // 2^63 is exact as a double; a delta of that size does not fit a signed 64-bit count.
    if (std::fabs(delta) >= 9223372036854775808.0) {
        return limit;
    }
    Ticks::rep sum = 0;
    if (__builtin_add_overflow(date.time_since_epoch().count(), static_cast<Ticks::rep>(delta),
                               &sum)) {
        return limit;
    }
    return Date{Ticks{sum}};
}

} // namespace

Date SystemClock::now() const {
    return system_clock::now();
}

TestClock::TestClock(Date start) : current_(start) {}

Date TestClock::now() const {
    std::lock_guard guard(lock_);
    return current_;
}

void TestClock::advance(double seconds) {
    if (!std::isfinite(seconds)) {
        return;
    }
    std::lock_guard guard(lock_);
    current_ = shifted(current_, seconds);
}

void TestClock::set(Date date) {
    std::lock_guard guard(lock_);
    current_ = date;
}

double MonotonicTime::seconds() {
    const auto uptime = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch());
    return static_cast<double>(uptime.count()) / 1e9;
}

} // namespace stowlark
