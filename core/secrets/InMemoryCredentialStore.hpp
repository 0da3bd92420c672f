#pragma once

#include "core/secrets/CredentialStoring.hpp"

#include <cstddef>
#include <exception>
#include <map>
#include <mutex>

namespace stowlark {

/// InMemoryCredentialStore keeps secrets in a dictionary, for tests and previews; it can be
/// told to fail.
class InMemoryCredentialStore final : public CredentialStoring {
public:
    InMemoryCredentialStore() = default;

    /// failure, when set, is thrown by each of the four operations, which then touch nothing.
    /// It is read without the lock: set it before starting the calls that should fail.
    std::exception_ptr failure;

    /// key names an entry: the destination's UUID text, "/", and the kind's raw value.
    static std::string key(SecretKind kind, const RepositoryID& id);

    using CredentialStoring::deleteAllSecrets;
    using CredentialStoring::deleteSecret;
    using CredentialStoring::setSecret;

    std::optional<std::string> secret(SecretKind kind, const RepositoryID& id,
                                      std::stop_token stopToken = {}) const override;
    /// The writes never ask anyone: the dictionary has no lock.
    void setSecret(const std::string& secret, SecretKind kind, const RepositoryID& id,
                   UnlockAllowance& allowance, std::stop_token stopToken = {}) override;
    void deleteSecret(SecretKind kind, const RepositoryID& id, UnlockAllowance& allowance,
                      std::stop_token stopToken = {}) override;
    void deleteAllSecrets(const RepositoryID& id, UnlockAllowance& allowance,
                          std::stop_token stopToken = {}) override;

    /// count is the number of stored entries; it ignores failure.
    std::size_t count() const;

private:
    void throwFailureIfSet() const;

    std::map<std::string, std::string> storage_;
    mutable std::mutex lock_;
};

} // namespace stowlark
