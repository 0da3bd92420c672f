#include "core/secrets/CredentialStoring.hpp"

#include "core/model/StowlarkError.hpp"

#include <utility>

namespace stowlark {

std::string CredentialStoring::repositoryPassword(const RepositoryID& id) const {
    auto password = secret(SecretKind::repositoryPassword, id);
    if (!password) {
        throw StowlarkError::passwordMissing(id.description());
    }
    return std::move(*password);
}

} // namespace stowlark
