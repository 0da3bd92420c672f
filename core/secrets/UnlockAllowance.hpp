#pragma once

#include <atomic>

namespace stowlark {

/// UnlockAllowance is one run's leave to ask the user to unlock the keyring, good for a single
/// prompt: the first read of the run that finds the keyring locked uses it up and may ask,
/// and every later read of the same run only looks. A look that nobody started (a refresh, a
/// probe, a tick) holds one that never allows a prompt. It may be shared between threads.
class UnlockAllowance {
public:
    /// once allows one prompt; none allows none.
    static UnlockAllowance once() { return UnlockAllowance(true); }
    static UnlockAllowance none() { return UnlockAllowance(false); }

    UnlockAllowance(const UnlockAllowance&) = delete;
    UnlockAllowance& operator=(const UnlockAllowance&) = delete;

    /// take uses the allowance up: true for its first taker when it allowed a prompt, false
    /// for everyone else.
    bool take() { return available_.exchange(false); }

private:
    explicit UnlockAllowance(bool available) : available_(available) {}

    std::atomic<bool> available_;
};

} // namespace stowlark
