#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace stowlark {

/// OneShotTimer runs a function once, on a thread of its own, after a delay, unless it has
/// been cancelled first. Cancelling never waits for that thread, so it is safe from anywhere,
/// the timer's own function included; the function must hold what it uses weakly or by value.
class OneShotTimer {
public:
    OneShotTimer(std::chrono::steady_clock::duration delay, std::function<void()> handler);
    ~OneShotTimer() { cancel(); }
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    /// cancel keeps the function from running when it has not started yet.
    void cancel();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace stowlark
