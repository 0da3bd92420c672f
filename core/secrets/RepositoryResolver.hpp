#pragma once

#include "core/model/Repository.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/secrets/CredentialStoring.hpp"
#include "core/secrets/ResticRepositoryReference.hpp"
#include "core/system/RemovableDisks.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace stowlark {

/// RepositoryResolver turns a destination into the reference that opens its repository: the
/// location, the password from the credential store and, for object storage, the access keys.
/// It has no mutable state and may be called from any thread.
class RepositoryResolver {
public:
    /// UnsafeDestination is thrown for an SFTP destination whose user or host is empty, would
    /// reach ssh as an option or as more than one word, or holds "@" or ":" and so would change
    /// the account or the folder restic uses. It is the error type's unsafeSftpAddress, so that
    /// every caller records and words it as it does restic's failures.
    class UnsafeDestination : public StowlarkError {
    public:
        /// UnsafeDestination names the field at fault: "user name" or "server name".
        explicit UnsafeDestination(std::string field);

        /// field is the SFTP field at fault.
        const std::string& field() const { return field_; }

    private:
        std::string field_;
    };

    /// RepositoryResolver reads secrets from credentials; sshAgentSocket is the ssh-agent
    /// that SFTP destinations sign in through (a key with a passphrase is usable only there),
    /// by default the session's; disks tells where an external disk's destination lies.
    explicit RepositoryResolver(std::shared_ptr<const CredentialStoring> credentials,
                                std::optional<std::string> sshAgentSocket = sessionSshAgent(),
                                RemovableDisks disks = RemovableDisks::system());

    /// sessionSshAgent is the socket SSH_AUTH_SOCK names, absent when it names none.
    static std::optional<std::string> sessionSshAgent();

    /// reference resolves a destination. An SFTP destination's reference passes the agent's
    /// socket on to ssh; no other kind's environment holds it. Throws
    /// StowlarkError::wrongPassword without a stored password, StowlarkError::permissionDenied
    /// without both object-storage keys, UnsafeDestination for an SFTP user or host that is not
    /// safe to hand to restic, StowlarkError::keyringUnavailable when the keyring refuses a read
    /// (a locked keyring is no wrong password) or does not answer in time, and the credential
    /// store's other errors as they are (keyringNotUnlocked when the user left the keyring
    /// locked, keyringPromptOpen when the keyring's window still waited for its password).
    /// stopToken ends a wait for the keyring early. The keyring may ask the user to unlock it once,
    /// as allowance allows: a destination's run holds one, and every read of the run shares it.
    ResticRepositoryReference reference(const Repository& repository, UnlockAllowance& allowance,
                                        std::stop_token stopToken = {}) const;
    /// reference without an allowance never asks the user to unlock the keyring: for a look
    /// that nobody started, such as the engine's access probe. A locked keyring fails it.
    ResticRepositoryReference reference(const Repository& repository,
                                        std::stop_token stopToken = {}) const;

private:
    ResticRepositoryReference resolve(const Repository& repository, UnlockAllowance& allowance,
                                      const std::stop_token& stopToken) const;

    std::shared_ptr<const CredentialStoring> credentials_;
    std::optional<std::string> sshAgentSocket_;
    RemovableDisks disks_;
};

} // namespace stowlark
