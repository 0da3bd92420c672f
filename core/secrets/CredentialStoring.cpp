/*
 * Holds the store's non-virtual helpers. repositoryPassword turns an absent password into an
 * error. The three allowance-free writes forward to their virtual forms with an allowance that
 * allows no prompt.
 */
#include "core/secrets/CredentialStoring.hpp"

#include "core/model/StowlarkError.hpp"

#include <utility>

namespace stowlark {

std::string CredentialStoring::repositoryPassword(const RepositoryID& id,
                                                  UnlockAllowance& allowance,
                                                  std::stop_token stopToken) const {
    auto password =
        secretUnlocking(SecretKind::repositoryPassword, id, allowance, std::move(stopToken));
    // Only an absent value throws here; a store that is locked or fails throws its own error from
    // secretUnlocking.
    if (!password) {
        throw StowlarkError::passwordMissing(id.description());
    }
    return std::move(*password);
}

void CredentialStoring::setSecret(const std::string& secret, SecretKind kind,
                                  const RepositoryID& id, std::stop_token stopToken) {
    // The allowance is a named local because the virtual overload takes it by non-const reference,
    // to which a temporary cannot bind.
    auto none = UnlockAllowance::none();
    setSecret(secret, kind, id, none, std::move(stopToken));
}

void CredentialStoring::deleteSecret(SecretKind kind, const RepositoryID& id,
                                     std::stop_token stopToken) {
    auto none = UnlockAllowance::none();
    deleteSecret(kind, id, none, std::move(stopToken));
}

void CredentialStoring::deleteAllSecrets(const RepositoryID& id, std::stop_token stopToken) {
    auto none = UnlockAllowance::none();
    deleteAllSecrets(id, none, std::move(stopToken));
}

} // namespace stowlark
