#pragma once

#include "core/model/Repository.hpp"
#include "core/secrets/CredentialStoring.hpp"
#include "core/secrets/ResticRepositoryReference.hpp"

#include <exception>
#include <memory>
#include <optional>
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
    /// the account or the folder restic uses. Like every error that reaches the user it has a
    /// stable code, one sentence and a suggested fix; trying again does not help.
    class UnsafeDestination : public std::exception {
    public:
        /// UnsafeDestination names the field at fault: "user name" or "server name".
        explicit UnsafeDestination(std::string field);

        /// field is the SFTP field at fault.
        const std::string& field() const { return field_; }
        /// code is "unsafe_destination".
        std::string_view code() const { return "unsafe_destination"; }
        const std::string& plainEnglishMessage() const { return message_; }
        const std::string& suggestedFix() const { return fix_; }
        bool isTransient() const { return false; }
        const char* what() const noexcept override { return message_.c_str(); }

    private:
        std::string field_;
        std::string message_;
        std::string fix_;
    };

    /// RepositoryResolver reads secrets from credentials; sshAgentSocket is the ssh-agent
    /// that SFTP destinations sign in through (a key with a passphrase is usable only there),
    /// by default the session's.
    explicit RepositoryResolver(std::shared_ptr<const CredentialStoring> credentials,
                                std::optional<std::string> sshAgentSocket = sessionSshAgent());

    /// sessionSshAgent is the socket SSH_AUTH_SOCK names, absent when it names none.
    static std::optional<std::string> sessionSshAgent();

    /// reference resolves a destination. An SFTP destination's reference passes the agent's
    /// socket on to ssh; no other kind's environment holds it. Throws StowlarkError::wrongPassword
    /// without a stored password, StowlarkError::permissionDenied without both object-storage keys,
    /// UnsafeDestination for an SFTP user or host that is not safe to hand to restic, and the
    /// credential store's own errors as they are.
    ResticRepositoryReference reference(const Repository& repository) const;

private:
    std::shared_ptr<const CredentialStoring> credentials_;
    std::optional<std::string> sshAgentSocket_;
};

} // namespace stowlark
