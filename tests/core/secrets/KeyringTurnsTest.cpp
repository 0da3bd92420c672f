#include "core/secrets/KeyringTurns.hpp"

#include "core/secrets/DeadlineCall.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace stowlark {
namespace {

using namespace std::chrono_literals;

// StandInKeyring is one item's worth of keyring, whose stores the test can hold up as an
// unanswered unlock prompt holds them.
struct StandInKeyring {
    std::mutex mutex;
    std::optional<std::string> item;
    std::latch firstAnswered{1};
};

// save stores the value as the keyring store writes an item: in the item's turn, held by the
// call until its undo has run, and taken back by attributes when it lands after its caller left.
void save(const KeyringTurns& turns, const std::shared_ptr<StandInKeyring>& keyring,
          const std::string& value, std::chrono::milliseconds limit, bool waitsForAnswer) {
    auto taken = turns.take("item", 600s, {});
    ASSERT_TRUE(taken);
    (void)callWithDeadline(
        "add", limit, {},
        [keyring, value, waitsForAnswer, turn = taken->turn] {
            if (waitsForAnswer) {
                keyring->firstAnswered.wait();
            }
            const std::lock_guard lock(keyring->mutex);
            keyring->item = value;
            return true;
        },
        [keyring] {
            const std::lock_guard lock(keyring->mutex);
            keyring->item.reset();
        });
}

// A save past its deadline, a second save, and then the answer to the first prompt: the first
// is taken back before the second lands, and the second password stays.
TEST(KeyringTurnsTest, ASaveLeftBehindIsTakenBackBeforeALaterSaveOfTheItemLands) {
    const KeyringTurns turns;
    const auto keyring = std::make_shared<StandInKeyring>();
    EXPECT_THROW(save(turns, keyring, "first", 1ms, true), KeychainError);

    auto second =
        std::async(std::launch::async, [&] { save(turns, keyring, "second", 600s, false); });
    // Answered only once the second save waits for its turn, as the user answers late.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (turns.waiting("item") == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(turns.waiting("item"), 1u) << "the second save did not wait for the first";
    keyring->firstAnswered.count_down();
    second.get();

    const std::lock_guard lock(keyring->mutex);
    EXPECT_EQ(keyring->item, "second");
}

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

} // namespace
} // namespace stowlark
