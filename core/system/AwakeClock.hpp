#pragma once

#include <chrono>
#include <mutex>

namespace stowlark {

/// AwakeClock tells the time the computer has spent awake: it stands still while the computer
/// sleeps, so that how long something has waited counts only the time it could have moved.
/// Services that time a wait take one at construction, so that tests can put a TestAwakeClock
/// in its place.
class AwakeClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~AwakeClock() = default;

    /// now is the clock's reading; only differences between readings mean something.
    virtual TimePoint now() const = 0;
};

/// SystemAwakeClock reads the system's monotonic clock, which on Linux (unlike the boot-time
/// clock) does not advance while the computer is suspended.
class SystemAwakeClock final : public AwakeClock {
public:
    TimePoint now() const override;
};

/// TestAwakeClock stands still until a test moves it; safe from any thread.
class TestAwakeClock final : public AwakeClock {
public:
    TimePoint now() const override;

    /// advance moves the clock forward by the given time.
    void advance(std::chrono::duration<double> time);

private:
    TimePoint current_{};
    mutable std::mutex lock_;
};

} // namespace stowlark
