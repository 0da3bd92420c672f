#pragma once

#include "core/model/Repository.hpp"
#include "core/secrets/CredentialStoring.hpp"
#include "core/secrets/ResticRepositoryReference.hpp"

#include <memory>
#include <stdexcept>

namespace stowlark {

/// RepositoryResolver turns a destination into the reference that opens its repository: the
/// location, the password from the credential store and, for object storage, the access keys.
/// It has no mutable state and may be called from any thread.
class RepositoryResolver {
public:
    /// UnsafeDestination is thrown for an SFTP destination whose user or host would reach ssh
    /// as an option or as more than one word.
    class UnsafeDestination : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    explicit RepositoryResolver(std::shared_ptr<const CredentialStoring> credentials);

    /// reference resolves a destination. Throws StowlarkError::wrongPassword without a stored
    /// password, StowlarkError::permissionDenied without both object-storage keys,
    /// UnsafeDestination for an SFTP user or host that is not safe to hand to ssh, and the
    /// credential store's own errors as they are.
    ResticRepositoryReference reference(const Repository& repository) const;

private:
    std::shared_ptr<const CredentialStoring> credentials_;
};

} // namespace stowlark
