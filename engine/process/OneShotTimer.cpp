/*
 * Each timer starts a detached thread that waits on the shared State until the deadline or a
 * cancel, then runs the handler unless cancelled; the thread keeps its own reference to State, so
 * the timer may be destroyed first.
 */
#include "engine/process/OneShotTimer.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace stowlark {

struct OneShotTimer::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
};

OneShotTimer::OneShotTimer(std::chrono::steady_clock::duration delay, std::function<void()> handler)
    : state_(std::make_shared<State>()) {
    const auto deadline = std::chrono::steady_clock::now() + delay;
    std::thread([state = state_, deadline, handler = std::move(handler)] {
        {
            std::unique_lock lock(state->mutex);
            // True only when cancelled; the predicate also catches a cancel made before the wait
            // began.
            if (state->wake.wait_until(lock, deadline, [&] { return state->cancelled; })) {
                return;
            }
        }
        // Runs outside the lock, so the handler may call cancel without deadlocking.
        handler();
    }).detach();
}

void OneShotTimer::cancel() {
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
    }
    state_->wake.notify_all();
}

} // namespace stowlark
