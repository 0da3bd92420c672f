#include "core/secrets/DeadlineCall.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// Ended tells when a call's thread has let go of everything it was given, undo included.
struct Ended {
    std::promise<void> promise;
    ~Ended() { promise.set_value(); }
};

// A call that its caller left, past its deadline or stopped, and that the keyring still
// finishes: what it stored is taken back after it finished, and nothing else is undone.
TEST(DeadlineCallTest, ACallLeftBehindIsTakenBackOnlyWhenItStillSucceeds) {
    const struct {
        const char* label;
        bool stopped;
        bool succeeds;
        bool undone;
    } cases[] = {
        {"past its deadline, then stored", false, true, true},
        {"stopped, then stored", true, true, true},
        {"past its deadline, then refused", false, false, false},
        {"stopped, then refused", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto release = std::make_shared<std::latch>(1);
        auto undone = std::make_shared<std::atomic<int>>(0);
        auto ended = std::make_shared<Ended>();
        auto threadEnded = ended->promise.get_future();
        std::stop_source stop;
        const auto limit = c.stopped ? 600'000ms : 1ms;
        try {
            (void)callWithDeadline(
                "add", limit, stop.get_token(),
                [release, ended, stop, stopped = c.stopped, succeeds = c.succeeds]() mutable {
                    if (stopped) {
                        stop.request_stop();
                    }
                    release->wait();
                    if (!succeeds) {
                        throw std::runtime_error("refused");
                    }
                    return true;
                },
                [undone, ended] { ++*undone; });
            ADD_FAILURE() << "the caller waited for a call it should have left";
        } catch (const StowlarkError& error) {
            EXPECT_TRUE(c.stopped && error.is<StowlarkError::Canceled>())
                << error.plainEnglishMessage();
        } catch (const KeychainError& error) {
            EXPECT_FALSE(c.stopped);
            EXPECT_EQ(error, KeychainError::notAnswering("add", limit));
        }
        EXPECT_EQ(*undone, 0) << "taken back before the call finished";
        ended.reset();
        release->count_down();
        ASSERT_EQ(threadEnded.wait_for(120s), std::future_status::ready);
        EXPECT_EQ(*undone, c.undone ? 1 : 0);
    }
}

// A call that finishes in time keeps what it did, and a stop requested before the call starts
// nothing at all.
TEST(DeadlineCallTest, ACallInTimeIsKeptAndOneStoppedBeforehandNeverRuns) {
    int undone = 0;
    EXPECT_EQ(callWithDeadline(
                  "add", 600'000ms, {}, [] { return 7; }, [&] { ++undone; }),
              7);
    EXPECT_EQ(undone, 0);

    std::stop_source stop;
    stop.request_stop();
    bool ran = false;
    EXPECT_THROW((void)callWithDeadline("add", 600'000ms, stop.get_token(),
                                        [&] {
                                            ran = true;
                                            return true;
                                        }),
                 StowlarkError);
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace stowlark
