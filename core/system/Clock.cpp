/*
 * Supplies three time sources: SystemClock passes the system clock through, TestClock keeps one
 * date behind a mutex that tests move or replace, and MonotonicTime turns steady-clock nanoseconds
 * into seconds.
 */
#include "core/system/Clock.hpp"

#include <cmath>

namespace stowlark {

Date SystemClock::now() const {
    return std::chrono::system_clock::now();
}

TestClock::TestClock(Date start) : current_(start) {}

Date TestClock::now() const {
    std::lock_guard guard(lock_);
    return current_;
}

void TestClock::advance(double seconds) {
    // An infinity would otherwise make addingSeconds pin the clock to Date::max() or Date::min().
    if (!std::isfinite(seconds)) {
        return;
    }
    std::lock_guard guard(lock_);
    current_ = addingSeconds(current_, seconds);
}

void TestClock::set(Date date) {
    std::lock_guard guard(lock_);
    current_ = date;
}

double MonotonicTime::seconds() {
    using namespace std::chrono;
    const auto uptime = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch());
    // For example, 1 500 000 000 ns reads as 1.5 seconds.
    return static_cast<double>(uptime.count()) / 1e9;
}

} // namespace stowlark
