#pragma once

#include "core/system/Date.hpp"

#include <mutex>

namespace stowlark {

/// ClockProviding is the source of the current date and time that time-dependent services
/// take at construction, so that tests can put a TestClock in place of the SystemClock.
class ClockProviding {
public:
    virtual ~ClockProviding() = default;

    /// now is the current date and time.
    virtual Date now() const = 0;
};

/// SystemClock reads the system's current date and time.
class SystemClock final : public ClockProviding {
public:
    /// now is the system's current date and time.
    Date now() const override;
};

/// TestClock is a clock that stands still until a test moves it; safe from any thread.
class TestClock final : public ClockProviding {
public:
    /// TestClock starts at the given date and time.
    explicit TestClock(Date start);

    /// now is the clock's current date and time.
    Date now() const override;

    /// advance moves the clock by the given seconds (negative values move it back). A
    /// non-finite value leaves it unchanged; a move beyond what a Date holds stops at its limit.
    void advance(double seconds);

    /// set replaces the clock's current date and time.
    void set(Date date);

private:
    Date current_;
    mutable std::mutex lock_;
};

/// MonotonicTime reads a clock that only moves forward, for measuring durations.
struct MonotonicTime {
    MonotonicTime() = delete;

    /// seconds is the monotonic clock's reading; only differences between readings mean
    /// something.
    static double seconds();
};

} // namespace stowlark
