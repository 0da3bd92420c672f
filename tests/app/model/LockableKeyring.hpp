#pragma once

#include "core/model/StowlarkError.hpp"
#include "core/secrets/CredentialStoring.hpp"

#include <atomic>
#include <memory>

namespace stowlark::test {

// LockableKeyring is the fixture's secrets behind a lock the test turns, as a keyring the user
// locks and unlocks: locked, reading a password fails as a locked keyring does.
class LockableKeyring final : public CredentialStoring {
public:
    explicit LockableKeyring(std::shared_ptr<CredentialStoring> secrets)
        : secrets_(std::move(secrets)) {}
    std::atomic<bool> locked = false;
    /// prompts counts the reads that met the lock and would have asked the user to unlock it.
    mutable std::atomic<int> prompts = 0;

    std::optional<std::string> secret(SecretKind kind, const RepositoryID& id,
                                      std::stop_token stopToken) const override {
        if (locked) {
            ++prompts;
        }
        return secretIfUnlocked(kind, id, std::move(stopToken));
    }
    std::optional<std::string> secretIfUnlocked(SecretKind kind, const RepositoryID& id,
                                                std::stop_token stopToken) const override {
        if (locked) {
            throw StowlarkError::keyringUnavailable("The keyring is locked.");
        }
        return secrets_->secret(kind, id, stopToken);
    }
    void setSecret(const std::string& secret, SecretKind kind, const RepositoryID& id) override {
        secrets_->setSecret(secret, kind, id);
    }
    void deleteSecret(SecretKind kind, const RepositoryID& id) override {
        secrets_->deleteSecret(kind, id);
    }
    void deleteAllSecrets(const RepositoryID& id) override { secrets_->deleteAllSecrets(id); }

private:
    std::shared_ptr<CredentialStoring> secrets_;
};

} // namespace stowlark::test
