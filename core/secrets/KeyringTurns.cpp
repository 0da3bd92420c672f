/*
 * Gives callers turns on string keys, one holder per key at a time. take waits until the key is
 * free, or until a limit or a stop request ends the wait, and then marks the key held. The
 * returned Turn frees the key when it is destroyed or assigned over. Turns share the State through
 * a shared_ptr, so a Turn can release its key even after the KeyringTurns that made it is gone.
 */
#include "core/secrets/KeyringTurns.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace stowlark {

// condition_variable_any is needed because the wait takes a stop_token. waiting counts callers
// blocked per key, and only keys with a nonzero count are kept.
struct KeyringTurns::State {
    std::mutex mutex;
    std::condition_variable_any released;
    std::set<std::string> held;
    std::map<std::string, std::size_t> waiting;
};

KeyringTurns::Turn::Turn(std::shared_ptr<State> state, std::string key)
    : state_(std::move(state)), key_(std::move(key)) {}

KeyringTurns::Turn& KeyringTurns::Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
        key_ = std::move(other.key_);
    }
    return *this;
}

KeyringTurns::Turn::~Turn() {
    release();
}

// Clearing state_ first makes release run once only. A Turn moved from by assignment already has a
// null state, so its destructor does nothing.
void KeyringTurns::Turn::release() {
    if (!state_) {
        return;
    }
    const auto state = std::exchange(state_, nullptr);
    const std::lock_guard lock(state->mutex);
    state->held.erase(key_);
    state->released.notify_all();
}

KeyringTurns::KeyringTurns() : state_(std::make_shared<State>()) {}

std::optional<KeyringTurns::Taken> KeyringTurns::take(const std::string& key,
                                                      std::chrono::milliseconds limit,
                                                      const std::stop_token& stop) const {
    std::unique_lock lock(state_->mutex);
    const bool waited = state_->held.contains(key);
    if (waited) {
        ++state_->waiting[key];
        const bool free = state_->released.wait_for(lock, stop, limit,
                                                    [&] { return !state_->held.contains(key); });
        // The count is dropped before the result is checked, so timed-out and stopped callers are
        // uncounted too. An empty entry is erased so that waiting returns 0 for it.
        if (--state_->waiting[key] == 0) {
            state_->waiting.erase(key);
        }
        if (!free) {
            // A timeout and a stop request both end here, and nothing returned tells them apart.
            return std::nullopt;
        }
    }
    // The key is marked held while the lock is still held, so of the waiters woken by notify_all
    // only one finds it free.
    state_->held.insert(key);
    return Taken{Turn(state_, key), waited};
}

bool KeyringTurns::held(const std::string& key) const {
    const std::lock_guard lock(state_->mutex);
    return state_->held.contains(key);
}

std::size_t KeyringTurns::waiting(const std::string& key) const {
    const std::lock_guard lock(state_->mutex);
    const auto found = state_->waiting.find(key);
    return found == state_->waiting.end() ? 0 : found->second;
}

} // namespace stowlark
