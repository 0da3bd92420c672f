#include "core/secrets/KeyringTurns.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// A turn that does not come in time, or whose wait is stopped, is not taken; a released one is
// taken at once, and other keys never wait.
TEST(KeyringTurnsTest, AWaitForATurnEndsAtItsLimitOrStopAndOtherKeysNeverWait) {
    const KeyringTurns turns;
    auto held = turns.take("item", 0ms, {});
    ASSERT_TRUE(held);
    EXPECT_FALSE(held->waited);
    EXPECT_TRUE(turns.held("item"));

    EXPECT_FALSE(turns.take("item", 1ms, {}));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(turns.take("item", 600s, stop.get_token()));
    const auto other = turns.take("other item", 0ms, {});
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->waited);

    auto next = std::async(std::launch::async, [&] { return turns.take("item", 600s, {}); });
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (turns.waiting("item") == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    held.reset();
    const auto taken = next.get();
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->waited);
    EXPECT_EQ(turns.waiting("item"), 0u);
}

// A turn moves with whoever owns it: the one it left holds nothing and gives nothing up, and
// the turn is given up once, by its last owner, also after the KeyringTurns went.
TEST(KeyringTurnsTest, ATurnIsGivenUpByItsLastOwnerOnly) {
    KeyringTurns::Turn moved;
    {
        const KeyringTurns turns;
        auto taken = turns.take("item", 0ms, {});
        ASSERT_TRUE(taken);
        KeyringTurns::Turn owner = std::move(taken->turn);
        EXPECT_FALSE(taken->turn.held());
        taken.reset();
        EXPECT_TRUE(turns.held("item")) << "given up by the Turn it moved from";

        moved = std::move(owner);
        EXPECT_TRUE(moved.held());
        EXPECT_TRUE(turns.held("item"));
        moved.release();
        EXPECT_FALSE(moved.held());
        EXPECT_FALSE(turns.held("item"));

        // Taking over a turn gives up the one the owner held before.
        auto first = turns.take("first", 0ms, {});
        auto second = turns.take("second", 0ms, {});
        ASSERT_TRUE(first && second);
        first->turn = std::move(second->turn);
        EXPECT_FALSE(turns.held("first"));
        EXPECT_TRUE(turns.held("second"));
        moved = std::move(first->turn);
    }
    EXPECT_TRUE(moved.held());
    moved.release();
}

} // namespace
} // namespace stowlark
