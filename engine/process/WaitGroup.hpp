#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace stowlark {

/// WaitGroup counts pieces of work that have not finished yet; a waiter blocks, up to a
/// deadline, until the count is back at zero.
class WaitGroup {
public:
    /// WaitGroup starts with the given count of unfinished pieces.
    explicit WaitGroup(int pending = 0) : pending_(pending) {}

    void enter() {
        std::lock_guard lock(mutex_);
        ++pending_;
    }

    void leave() {
        {
            std::lock_guard lock(mutex_);
            --pending_;
        }
        drained_.notify_all();
    }

    /// waitFor blocks until the count is zero or the time has passed; true when it is zero.
    bool waitFor(std::chrono::steady_clock::duration duration) {
        std::unique_lock lock(mutex_);
        return drained_.wait_for(lock, duration, [this] { return pending_ <= 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable drained_;
    int pending_;
};

} // namespace stowlark
