#pragma once

#include "core/model/Identifiers.hpp"
#include "core/secrets/SecretKind.hpp"

#include <optional>
#include <stop_token>
#include <string>

namespace stowlark {

/// CredentialStoring keeps one secret text per destination and kind, apart from the
/// configuration file. Every operation may throw the store's own error.
class CredentialStoring {
public:
    virtual ~CredentialStoring() = default;

    /// secret returns the stored text, or nothing when no such secret is stored. A stop
    /// request may end a store's wait early.
    virtual std::optional<std::string> secret(SecretKind kind, const RepositoryID& id,
                                              std::stop_token stopToken = {}) const = 0;

    /// secretIfUnlocked returns the stored text as secret does, but never asks the user to
    /// unlock the store: a locked store throws its error at once. For a look that nobody
    /// asked for, such as whether a locked keyring was unlocked meanwhile.
    virtual std::optional<std::string> secretIfUnlocked(SecretKind kind, const RepositoryID& id,
                                                        std::stop_token stopToken = {}) const {
        return secret(kind, id, std::move(stopToken));
    }

    /// setSecret stores the text, replacing any earlier value.
    virtual void setSecret(const std::string& secret, SecretKind kind, const RepositoryID& id) = 0;

    /// deleteSecret removes one secret; removing a secret that is not there is no error.
    virtual void deleteSecret(SecretKind kind, const RepositoryID& id) = 0;

    /// deleteAllSecrets removes every kind of secret of the destination.
    virtual void deleteAllSecrets(const RepositoryID& id) = 0;

    /// repositoryPassword returns the destination's repository password; when none is stored
    /// it throws StowlarkError::passwordMissing with the destination's UUID text. The store's
    /// own errors pass through unchanged.
    std::string repositoryPassword(const RepositoryID& id, std::stop_token stopToken = {}) const;
};

} // namespace stowlark
