/*
 * Turns a destination into the reference restic opens it with. The public reference overloads call
 * resolve and map keychain errors onto the application's own error kinds; every other exception
 * passes through unchanged. resolve reads the password first, screens the SFTP user and host and
 * passes the agent socket on, builds the location from the backend and the removable disks, and
 * for S3-compatible storage reads both access keys into the environment. One allowance is shared
 * by every read of a call, so a single call can prompt the user to unlock the keyring at most
 * once.
 */
#include "core/secrets/RepositoryResolver.hpp"

#include "core/model/StowlarkError.hpp"
#include "core/secrets/KeychainError.hpp"

#include <algorithm>
#include <cstdlib>

namespace stowlark {

namespace {

/// isSafeForSftp is false for a text that is empty, that ssh would read as an option (a
/// leading "-"), that would not stay one word (white space) or could forge output (control
/// characters), or that holds "@" or ":", which end the user and the host in restic's
/// location and so would hand it another account or folder.
bool isSafeForSftp(const std::string& text) {
    // An empty text or one starting with "-" is refused before any byte is scanned: "alice"
    // passes, while "-p" and "" fail.
    if (text.empty() || text.front() == '-') {
        return false;
    }
    return std::none_of(text.begin(), text.end(), [](char c) {
        // The cast to unsigned char lets UTF-8 bytes of 0x80 and above compare as large values and
        // pass; as plain signed chars they would be negative and fall under the 0x20 test.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || c == '@' || c == ':';
    });
}

// Throws UnsafeDestination carrying the field's display name, so the error says which SFTP field
// was refused.
void checkSftpWord(const std::string& text, const char* field) {
    if (!isSafeForSftp(text)) {
        throw RepositoryResolver::UnsafeDestination(field);
    }
}

} // namespace

RepositoryResolver::UnsafeDestination::UnsafeDestination(std::string field)
    : StowlarkError(StowlarkError::unsafeSftpAddress(field)), field_(std::move(field)) {}

RepositoryResolver::RepositoryResolver(std::shared_ptr<const CredentialStoring> credentials,
                                       std::optional<std::string> sshAgentSocket,
                                       RemovableDisks disks)
    : credentials_(std::move(credentials)), sshAgentSocket_(std::move(sshAgentSocket)),
      disks_(std::move(disks)) {}

std::optional<std::string> RepositoryResolver::sessionSshAgent() {
    // An unset variable and an empty one are both treated as no agent.
    const char* socket = std::getenv("SSH_AUTH_SOCK");
    if (socket == nullptr || *socket == '\0') {
        return std::nullopt;
    }
    return std::string(socket);
}

ResticRepositoryReference RepositoryResolver::reference(const Repository& repository,
                                                        std::stop_token stopToken) const {
    // reference takes the allowance by non-const reference, so it needs a named local. Because
    // none never grants a prompt, a locked keyring fails this overload.
    auto none = UnlockAllowance::none();
    return reference(repository, none, std::move(stopToken));
}

ResticRepositoryReference RepositoryResolver::reference(const Repository& repository,
                                                        UnlockAllowance& allowance,
                                                        std::stop_token stopToken) const {
    try {
        return resolve(repository, allowance, stopToken);
    } catch (const KeychainError& error) {
        // NotUnlocked maps to keyringNotUnlocked and PromptOpen to keyringPromptOpen. Every other
        // keychain error becomes keyringUnavailable, whose flag is false only for NotAnswering.
        if (error.is<KeychainError::NotUnlocked>()) {
            throw StowlarkError::keyringNotUnlocked(error.description());
        }
        if (error.is<KeychainError::PromptOpen>()) {
            throw StowlarkError::keyringPromptOpen(error.description());
        }
        throw StowlarkError::keyringUnavailable(error.description(),
                                                !error.is<KeychainError::NotAnswering>());
    }
}

ResticRepositoryReference RepositoryResolver::resolve(const Repository& repository,
                                                      UnlockAllowance& allowance,
                                                      const std::stop_token& stopToken) const {
    ResticRepositoryReference reference;
    // The password is read before the SFTP screening, so a keyring failure or unlock prompt comes
    // ahead of an UnsafeDestination error.
    reference.password = credentials_->repositoryPassword(repository.id, allowance, stopToken);
    if (const auto* sftp = repository.backend.get_if<RepositoryBackend::Sftp>()) {
        checkSftpWord(sftp->user, "user name");
        // A bracketed IPv6 host such as "[::1]" skips the check, because its colons would fail the
        // ":" rule.
        if (!RepositoryBackend::isBracketedIPv6(sftp->host)) {
            checkSftpWord(sftp->host, "server name");
        }
        reference.knownHost = sftp->knownHostName();
        // restic's ssh signs in without a terminal: a key with a passphrase works only
        // through the agent that holds it unlocked.
        if (sshAgentSocket_) {
            reference.environment["SSH_AUTH_SOCK"] = *sshAgentSocket_;
        }
    }
    reference.location = repository.backend.resticLocation(disks_);
    if (const auto* s3 = repository.backend.get_if<RepositoryBackend::S3Compatible>()) {
        // The secret key is read only when an access key exists, so a missing access key never
        // triggers a second keyring read.
        const auto accessKeyID = credentials_->secretUnlocking(SecretKind::s3AccessKeyID,
                                                               repository.id, allowance, stopToken);
        const auto secretAccessKey =
            accessKeyID ? credentials_->secretUnlocking(SecretKind::s3SecretAccessKey,
                                                        repository.id, allowance, stopToken)
                        : std::nullopt;
        // If either key is missing, the call fails with permissionDenied rather than running
        // restic without credentials.
        if (!accessKeyID || !secretAccessKey) {
            throw StowlarkError::permissionDenied(std::nullopt,
                                                  "no stored access key for this destination");
        }
        // This assignment replaces the whole environment map instead of merging into it.
        reference.environment = s3->settings.environment(*accessKeyID, *secretAccessKey);
    }
    return reference;
}

} // namespace stowlark
