#pragma once

#include "core/model/StowlarkError.hpp"
#include "core/secrets/KeychainError.hpp"
#include "core/secrets/KeyringTurns.hpp"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace stowlark {

namespace deadlineCall {

// CallState is what a keyring call and its caller share: it outlives whichever of them
// leaves first.
template <typename Result> struct CallState {
    std::mutex mutex;
    std::condition_variable_any finished;
    bool done = false;
    // abandoned: the caller left, stopped or past the deadline, before the call finished.
    bool abandoned = false;
    std::optional<Result> result;
    std::exception_ptr failure;
};

} // namespace deadlineCall

/// callWithDeadline runs one keyring call on a thread of its own and waits for it until limit
/// passes or stop is requested. libsecret cannot be trusted to end a call: after gnome-keyring
/// aborted on a cancelled unlock prompt, secret_service_unlock_sync never returned, whatever
/// the cancellable. A call past its deadline is left to its thread, and the caller gets
/// KeychainError::notAnswering (or StowlarkError::canceled when stopped; a stop requested
/// before the call starts nothing). It is not cancelled: that dismisses an open unlock prompt,
/// which is what made gnome-keyring abort, and a cancelled start of the shared session-bus
/// connection fails every later call that shares it. A call left behind that still succeeds
/// runs undo on its thread afterwards, so that nothing it changed outlives a caller who
/// already reported failure. The call owns turn, and gives it up only once it and its undo
/// have run, however long after its caller left.
template <typename Function, typename Undo>
auto callWithDeadline(const char* operation, std::chrono::milliseconds limit, std::stop_token stop,
                      Function call, Undo undo, KeyringTurns::Turn turn = {}) {
    using Result = std::invoke_result_t<Function>;
    if (stop.stop_requested()) {
        throw StowlarkError::canceled();
    }
    auto state = std::make_shared<deadlineCall::CallState<Result>>();
    std::thread([state, call = std::move(call), undo = std::move(undo),
                 turn = std::move(turn)]() mutable {
        std::optional<Result> result;
        std::exception_ptr failure;
        try {
            result.emplace(call());
        } catch (...) {
            failure = std::current_exception();
        }
        bool left = false;
        {
            const std::lock_guard lock(state->mutex);
            left = state->abandoned;
            state->result = std::move(result);
            state->failure = failure;
            state->done = true;
            state->finished.notify_all();
        }
        if (left && !failure) {
            try {
                undo();
            } catch (...) {
                // Nobody is left to tell; the item stays, as it would have without undo.
            }
        }
        turn.release();
    }).detach();

    std::unique_lock lock(state->mutex);
    if (!state->finished.wait_for(lock, stop, limit, [&] { return state->done; })) {
        state->abandoned = true;
        if (stop.stop_requested()) {
            throw StowlarkError::canceled();
        }
        throw KeychainError::notAnswering(operation, limit);
    }
    if (state->failure) {
        std::rethrow_exception(state->failure);
    }
    return std::move(*state->result);
}

/// callWithDeadline without undo is for a call that changes nothing, or nothing to take back.
template <typename Function>
auto callWithDeadline(const char* operation, std::chrono::milliseconds limit, std::stop_token stop,
                      Function call) {
    return callWithDeadline(operation, limit, std::move(stop), std::move(call), [] {});
}

} // namespace stowlark
