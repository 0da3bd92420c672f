/*
 * Holds a shared inner CredentialStoring and passes each call it overrides through unchanged,
 * moving the stop token on. A subclass overrides only the calls it alters, such as secret, and
 * defers the rest through the base.
 */
#pragma once

#include "core/secrets/CredentialStoring.hpp"

#include <memory>
#include <utility>

namespace stowlark::test {

/// ForwardingCredentialStore hands every call to an inner store: the tests' keyrings that stand
/// between the model and the secrets derive from it and change only the reads.
class ForwardingCredentialStore : public CredentialStoring {
public:
    // secrets must not be null: every call dereferences it without a check.
    explicit ForwardingCredentialStore(std::shared_ptr<CredentialStoring> secrets)
        : secrets_(std::move(secrets)) {}

    std::optional<std::string> secret(SecretKind kind, const RepositoryID& id,
                                      std::stop_token stopToken = {}) const override {
        return secrets_->secret(kind, id, std::move(stopToken));
    }
    using CredentialStoring::deleteAllSecrets;
    using CredentialStoring::deleteSecret;
    using CredentialStoring::setSecret;
    // The using-declarations above keep the base's other overloads of these names callable, which
    // an override would otherwise hide.
    void setSecret(const std::string& secret, SecretKind kind, const RepositoryID& id,
                   UnlockAllowance& allowance, std::stop_token stopToken = {}) override {
        secrets_->setSecret(secret, kind, id, allowance, std::move(stopToken));
    }
    void deleteSecret(SecretKind kind, const RepositoryID& id, UnlockAllowance& allowance,
                      std::stop_token stopToken = {}) override {
        secrets_->deleteSecret(kind, id, allowance, std::move(stopToken));
    }
    void deleteAllSecrets(const RepositoryID& id, UnlockAllowance& allowance,
                          std::stop_token stopToken = {}) override {
        secrets_->deleteAllSecrets(id, allowance, std::move(stopToken));
    }

private:
    // Shared, so the inner store lives as long as any wrapper that forwards to it.
    std::shared_ptr<CredentialStoring> secrets_;
};

} // namespace stowlark::test
