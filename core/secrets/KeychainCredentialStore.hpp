#pragma once

#include "core/secrets/CredentialStoring.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace stowlark {

/// KeychainCredentialStore keeps each secret as one item of the desktop's Secret Service
/// (libsecret), in the default collection, named by the attributes "service" (prefix,
/// ".", serviceVersion, ".", kind) and "account" (the destination's UUID text). It holds no
/// mutable state; the Secret Service orders concurrent calls.
class KeychainCredentialStore final : public CredentialStoring {
public:
    /// serviceVersion is the version part of every item's service.
    static constexpr std::string_view serviceVersion = "v1";

    /// defaultCallTimeout bounds each operation, long enough for the user to answer an
    /// unlock prompt, short enough that a Secret Service that never answers is not a hang.
    static constexpr std::chrono::milliseconds defaultCallTimeout{20'000};

    /// KeychainCredentialStore names its items with servicePrefix. The data-protection flag
    /// is kept for callers but has no meaning for the Secret Service. Each operation that the
    /// Secret Service does not finish within callTimeout fails.
    KeychainCredentialStore(std::string servicePrefix, bool useDataProtectionKeychain,
                            std::chrono::milliseconds callTimeout = defaultCallTimeout);

    const std::string& servicePrefix() const { return servicePrefix_; }
    bool usesDataProtectionKeychain() const { return useDataProtectionKeychain_; }

    std::optional<std::string> secret(SecretKind kind, const RepositoryID& id) const override;
    void setSecret(const std::string& secret, SecretKind kind, const RepositoryID& id) override;
    void deleteSecret(SecretKind kind, const RepositoryID& id) override;
    void deleteAllSecrets(const RepositoryID& id) override;

private:
    std::string service(SecretKind kind) const;

    std::string servicePrefix_;
    bool useDataProtectionKeychain_;
    std::chrono::milliseconds callTimeout_;
};

} // namespace stowlark
