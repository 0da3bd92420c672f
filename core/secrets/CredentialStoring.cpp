#include "core/secrets/CredentialStoring.hpp"

#include "core/model/StowlarkError.hpp"

#include <utility>

namespace stowlark {

std::string CredentialStoring::repositoryPassword(const RepositoryID& id,
                                                  UnlockAllowance& allowance,
                                                  std::stop_token stopToken) const {
    auto password =
        secretUnlocking(SecretKind::repositoryPassword, id, allowance, std::move(stopToken));
    if (!password) {
        throw StowlarkError::passwordMissing(id.description());
    }
    return std::move(*password);
}

} // namespace stowlark
