#pragma once

#include "core/secrets/KeychainError.hpp"
#include "tests/support/ForwardingCredentialStore.hpp"

#include <atomic>
#include <memory>
#include <utility>

namespace stowlark::test {

/// LockableKeyring is a store's secrets behind a lock the test turns, as a keyring the user
/// locks and unlocks. Locked, a read fails as a locked keyring does; a read whose allowance
/// still allows a prompt counts one prompt, which the user dismisses unless unlocksWhenAsked.
class LockableKeyring final : public ForwardingCredentialStore {
public:
    using ForwardingCredentialStore::ForwardingCredentialStore;

    mutable std::atomic<bool> locked = false;
    /// unlocksWhenAsked: the user types the keyring's password into the prompt.
    std::atomic<bool> unlocksWhenAsked = false;
    /// prompts counts the prompts shown: reads that met the lock and were allowed to ask.
    mutable std::atomic<int> prompts = 0;

    std::optional<std::string> secret(SecretKind kind, const RepositoryID& id,
                                      std::stop_token stopToken = {}) const override {
        if (locked) {
            throw KeychainError::locked("read");
        }
        return ForwardingCredentialStore::secret(kind, id, std::move(stopToken));
    }
    std::optional<std::string> secretUnlocking(SecretKind kind, const RepositoryID& id,
                                               UnlockAllowance& allowance,
                                               std::stop_token stopToken = {}) const override {
        if (locked && allowance.take()) {
            ++prompts;
            if (!unlocksWhenAsked) {
                throw KeychainError::notUnlocked("read");
            }
            locked = false;
        }
        return secret(kind, id, std::move(stopToken));
    }
};

} // namespace stowlark::test
