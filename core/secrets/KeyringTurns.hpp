#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace stowlark {

/// KeyringTurns hands out one turn per key at a time: the keyring store's writes to one item,
/// and its unlock prompts, each wait for the one before to end. A turn is held by one Turn,
/// which moves with the call that needs it, so a call left to its own thread past its deadline
/// keeps it until that thread has finished, undo included. It may be shared between threads,
/// and outlives nothing it hands out: a turn released after the KeyringTurns went still
/// releases cleanly.
class KeyringTurns {
    struct State;

public:
    /// Turn is a held turn: move-only, and given up when the Turn holding it goes or releases
    /// it, whichever thread owns it then. A default-made or moved-from Turn holds none.
    class Turn {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept = default;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();

        /// held tells whether this Turn still holds its turn.
        bool held() const { return state_ != nullptr; }
        /// release gives the turn to the next in line now.
        void release();

    private:
        friend class KeyringTurns;
        Turn(std::shared_ptr<State> state, std::string key);

        std::shared_ptr<State> state_;
        std::string key_;
    };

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
    std::shared_ptr<State> state_;
};

} // namespace stowlark
