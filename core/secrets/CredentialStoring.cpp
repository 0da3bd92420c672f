#include "core/secrets/CredentialStoring.hpp"

#include "core/model/StowlarkError.hpp"

#include <utility>

namespace stowlark {

std::string CredentialStoring::repositoryPassword(const RepositoryID& id,
                                                  std::stop_token stopToken) const {
    auto password = secret(SecretKind::repositoryPassword, id, std::move(stopToken));
    if (!password) {
        throw StowlarkError::passwordMissing(id.description());
    }
    return std::move(*password);
}

} // namespace stowlark
