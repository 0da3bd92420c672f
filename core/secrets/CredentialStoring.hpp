#pragma once

#include "core/model/Identifiers.hpp"
#include "core/secrets/SecretKind.hpp"
#include "core/secrets/UnlockAllowance.hpp"

#include <optional>
#include <stop_token>
#include <string>

namespace stowlark {

/// CredentialStoring keeps one secret text per destination and kind, apart from the
/// configuration file. Every operation may throw the store's own error.
class CredentialStoring {
public:
    virtual ~CredentialStoring() = default;

    /// secret returns the stored text, or nothing when no such secret is stored. It never asks
    /// the user to unlock the store: a locked store throws its error at once. A stop request
    /// may end a store's wait early.
    virtual std::optional<std::string> secret(SecretKind kind, const RepositoryID& id,
                                              std::stop_token stopToken = {}) const = 0;

    /// secretUnlocking returns the stored text as secret does, but a locked store may ask the
    /// user to unlock it when allowance still allows a prompt, and then uses it up. Only a run
    /// that the user started, or a scheduled one, holds an allowance that allows one. A store
    /// that never asks anyone reads as secret does.
    virtual std::optional<std::string> secretUnlocking(SecretKind kind, const RepositoryID& id,
                                                       UnlockAllowance& allowance,
                                                       std::stop_token stopToken = {}) const {
        (void)allowance;
        return secret(kind, id, std::move(stopToken));
    }

    /// setSecret stores the text, replacing any earlier value. A locked store may ask the user
    /// to unlock it when allowance still allows a prompt, and then uses it up: only a write the
    /// user asked for holds an allowance that allows one. A stop request ends the wait early,
    /// and a write that the store finishes after its caller left is taken back.
    virtual void setSecret(const std::string& secret, SecretKind kind, const RepositoryID& id,
                           UnlockAllowance& allowance, std::stop_token stopToken = {}) = 0;
    /// setSecret without an allowance never asks the user to unlock the store.
    void setSecret(const std::string& secret, SecretKind kind, const RepositoryID& id,
                   std::stop_token stopToken = {});

    /// deleteSecret removes one secret, asking to unlock as setSecret does; removing a secret
    /// that is not there is no error.
    virtual void deleteSecret(SecretKind kind, const RepositoryID& id, UnlockAllowance& allowance,
                              std::stop_token stopToken = {}) = 0;
    /// deleteSecret without an allowance never asks the user to unlock the store.
    void deleteSecret(SecretKind kind, const RepositoryID& id, std::stop_token stopToken = {});

    /// deleteAllSecrets removes every kind of secret of the destination, all with the one
    /// allowance.
    virtual void deleteAllSecrets(const RepositoryID& id, UnlockAllowance& allowance,
                                  std::stop_token stopToken = {}) = 0;
    /// deleteAllSecrets without an allowance never asks the user to unlock the store.
    void deleteAllSecrets(const RepositoryID& id, std::stop_token stopToken = {});

    /// repositoryPassword returns the destination's repository password, read as
    /// secretUnlocking reads it; when none is stored it throws StowlarkError::passwordMissing
    /// with the destination's UUID text. The store's own errors pass through unchanged.
    std::string repositoryPassword(const RepositoryID& id, UnlockAllowance& allowance,
                                   std::stop_token stopToken = {}) const;
};

} // namespace stowlark
