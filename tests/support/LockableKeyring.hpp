#pragma once

#include "core/secrets/CredentialStoring.hpp"
#include "core/secrets/KeychainError.hpp"

#include <atomic>
#include <memory>
#include <utility>

namespace stowlark::test {

/// LockableKeyring is a store's secrets behind a lock the test turns, as a keyring the user
/// locks and unlocks. Locked, a read fails as a locked keyring does; a read whose allowance
/// still allows a prompt counts one prompt, which the user dismisses unless unlocksWhenAsked.
class LockableKeyring final : public CredentialStoring {
public:
    explicit LockableKeyring(std::shared_ptr<CredentialStoring> secrets)
        : secrets_(std::move(secrets)) {}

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
        return secrets_->secret(kind, id, std::move(stopToken));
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
    void setSecret(const std::string& secret, SecretKind kind, const RepositoryID& id,
                   std::stop_token stopToken = {}) override {
        secrets_->setSecret(secret, kind, id, std::move(stopToken));
    }
    void deleteSecret(SecretKind kind, const RepositoryID& id,
                      std::stop_token stopToken = {}) override {
        secrets_->deleteSecret(kind, id, std::move(stopToken));
    }
    void deleteAllSecrets(const RepositoryID& id, std::stop_token stopToken = {}) override {
        secrets_->deleteAllSecrets(id, std::move(stopToken));
    }

private:
    std::shared_ptr<CredentialStoring> secrets_;
};

} // namespace stowlark::test
