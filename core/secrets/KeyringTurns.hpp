#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace stowlark {

/// KeyringTurns hands out one turn per key at a time: the keyring store's writes to one item,
/// and its unlock prompts, each wait for the one before to end. A turn is held while any copy
/// of it lives, so a call left to its own thread past its deadline keeps it until that thread
/// has finished, undo included. It may be shared between threads, and outlives nothing it hands
/// out: a turn released after the KeyringTurns went still releases cleanly.
class KeyringTurns {
public:
    /// Turn is a held turn; dropping the last copy gives the key to the next in line.
    using Turn = std::shared_ptr<const void>;

    /// Taken is a turn, and whether its taker first waited for another to end.
    struct Taken {
        Turn turn;
        bool waited = false;
    };

    KeyringTurns();

    /// take waits until nobody holds key's turn and takes it; nothing when limit passed or stop
    /// was requested first.
    std::optional<Taken> take(const std::string& key, std::chrono::milliseconds limit,
                              const std::stop_token& stop) const;

    /// held tells whether anyone holds key's turn now.
    bool held(const std::string& key) const;

    /// waiting is how many callers wait for key's turn now.
    std::size_t waiting(const std::string& key) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace stowlark
