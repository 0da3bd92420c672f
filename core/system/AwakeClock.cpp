/*
 * SystemAwakeClock returns steady_clock's reading. TestAwakeClock returns a stored time point
 * under a mutex and moves only through advance.
 */
#include "core/system/AwakeClock.hpp"

namespace stowlark {

AwakeClock::TimePoint SystemAwakeClock::now() const {
    return std::chrono::steady_clock::now();
}

AwakeClock::TimePoint TestAwakeClock::now() const {
    const std::lock_guard guard(lock_);
    return current_;
}

void TestAwakeClock::advance(std::chrono::duration<double> time) {
    const std::lock_guard guard(lock_);
    // duration_cast truncates the seconds to steady_clock's tick.
    current_ += std::chrono::duration_cast<TimePoint::duration>(time);
}

} // namespace stowlark
