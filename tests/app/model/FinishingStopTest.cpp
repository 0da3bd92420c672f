#include "app/model/FinishingStop.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// StopSeen records when a token's stop came.
class StopSeen {
public:
    explicit StopSeen(std::stop_token token)
        : callback_(std::move(token), [this] {
              const std::lock_guard lock(mutex_);
              at_ = Clock::now();
              changed_.notify_all();
          }) {}
    /// wait waits for the stop, two minutes at most, and is when it came.
    std::optional<Clock::time_point> wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 2min, [this] { return at_.has_value(); });
        return at_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> at_;
    std::stop_callback<std::function<void()>> callback_;
};

// The work's stop comes a grace after its owner's, also when the owner's came first; without
// one it never comes, and the stop goes away at once either way.
TEST(FinishingStopTest, TheWorksStopComesAGraceAfterItsOwnersAndOnlyThen) {
    const auto grace = 200ms;
    for (const bool stoppedFirst : {false, true}) {
        SCOPED_TRACE(stoppedFirst ? "stopped before" : "stopped after");
        std::stop_source owner;
        if (stoppedFirst) {
            owner.request_stop();
        }
        const auto stoppedAt = Clock::now();
        const FinishingStop stop(owner.get_token(), grace);
        StopSeen seen(stop.token());
        owner.request_stop();
        const auto came = seen.wait();
        ASSERT_TRUE(came.has_value());
        EXPECT_GE(*came - stoppedAt, grace);
    }

    std::stop_source owner;
    const auto start = Clock::now();
    {
        const FinishingStop stop(owner.get_token(), 600s);
        owner.request_stop();
        EXPECT_FALSE(stop.token().stop_requested());
    }
    EXPECT_LT(Clock::now() - start, 60s) << "its going away waited for the grace";
    {
        const FinishingStop unstopped(std::stop_token{}, 0ms);
        EXPECT_FALSE(unstopped.token().stop_requested());
    }
}

} // namespace
} // namespace stowlark
