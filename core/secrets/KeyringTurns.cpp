#include "core/secrets/KeyringTurns.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace stowlark {

struct KeyringTurns::State {
    std::mutex mutex;
    std::condition_variable_any released;
    std::set<std::string> held;
    std::map<std::string, std::size_t> waiting;
};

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
        if (--state_->waiting[key] == 0) {
            state_->waiting.erase(key);
        }
        if (!free) {
            return std::nullopt;
        }
    }
    state_->held.insert(key);
    Turn turn(static_cast<const void*>(state_.get()), [state = state_, key](const void*) {
        const std::lock_guard released(state->mutex);
        state->held.erase(key);
        state->released.notify_all();
    });
    return Taken{std::move(turn), waited};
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
