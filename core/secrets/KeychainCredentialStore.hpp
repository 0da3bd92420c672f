#pragma once

#include "core/secrets/CredentialStoring.hpp"
#include "core/secrets/KeyringTurns.hpp"

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

namespace stowlark {

/// KeychainCredentialStore keeps each secret as one item of the desktop's Secret Service
/// (libsecret), in the default collection, named by the attributes "service" (prefix,
/// ".", serviceVersion, ".", kind) and "account" (the destination's UUID text). Writes to one
/// item wait for each other, and unlock windows for each other, calls left behind past their
/// deadline included; the Secret Service orders everything else. Every call to the Secret Service
/// has a deadline, so that a keyring that never answers cannot hold its caller.
class KeychainCredentialStore final : public CredentialStoring {
public:
    /// serviceVersion is the version part of every item's service.
    static constexpr std::string_view serviceVersion = "v1";

    /// defaultCallTimeout bounds each call that the Secret Service answers by itself; a
    /// running gnome-keyring answers within milliseconds, so ten seconds leave room for a busy
    /// machine and still end the wait for one that never answers.
    static constexpr std::chrono::milliseconds defaultCallTimeout{10'000};

    /// defaultPromptTimeout bounds each call that may ask the user to unlock the keyring:
    /// time to notice the window and type a password, and an end to the wait when the
    /// prompt is never answered (or its daemon died with it open).
    static constexpr std::chrono::milliseconds defaultPromptTimeout{120'000};

    /// KeychainCredentialStore names its items with servicePrefix. The data-protection flag
    /// is kept for callers but has no meaning for the Secret Service. A call that the Secret
    /// Service does not finish within callTimeout (promptTimeout where it may ask to unlock
    /// the keyring) fails with KeychainError::NotAnswering, and its caller goes on.
    KeychainCredentialStore(std::string servicePrefix, bool useDataProtectionKeychain,
                            std::chrono::milliseconds callTimeout = defaultCallTimeout,
                            std::chrono::milliseconds promptTimeout = defaultPromptTimeout);

    const std::string& servicePrefix() const { return servicePrefix_; }
    bool usesDataProtectionKeychain() const { return useDataProtectionKeychain_; }

    /// secret finds the item by its service and account alone and throws
    /// KeychainError::Locked when it is locked, without asking anyone; nothing is returned
    /// only when no such item exists. A stop request ends the wait with
    /// StowlarkError::canceled.
    std::optional<std::string> secret(SecretKind kind, const RepositoryID& id,
                                      std::stop_token stopToken = {}) const override;
    /// secretUnlocking reads as secret does, but first asks the desktop to unlock a locked
    /// item when allowance still allows a prompt (and uses it up). A prompt that the user
    /// dismissed, or that the desktop could not show, ends the read at once with
    /// KeychainError::NotUnlocked; without a prompt left a locked item is KeychainError::Locked.
    /// The keyring shows one unlock window at a time: while one that this store asked for is
    /// open, even for a caller that has left, no second is asked for, and the read waits for
    /// that one's answer. A window still open at the deadline is KeychainError::PromptOpen.
    std::optional<std::string> secretUnlocking(SecretKind kind, const RepositoryID& id,
                                               UnlockAllowance& allowance,
                                               std::stop_token stopToken = {}) const override;
    /// setSecret updates in place every item found by service and account, wherever it is
    /// kept, so that nothing is duplicated; without one it adds an item to the default
    /// collection. deleteSecret removes every such item. Both ask to unlock a locked item or
    /// collection first as secretUnlocking does, and throw KeychainError::Locked (NotUnlocked
    /// when the user was asked) when it stays locked. A stop request ends the wait with
    /// StowlarkError::canceled; an added item that the Secret Service stores after its caller
    /// left (stopped, or past the deadline) is removed again, and a later write of the same
    /// item waits until it has been.
    using CredentialStoring::deleteAllSecrets;
    using CredentialStoring::deleteSecret;
    using CredentialStoring::setSecret;
    void setSecret(const std::string& secret, SecretKind kind, const RepositoryID& id,
                   UnlockAllowance& allowance, std::stop_token stopToken = {}) override;
    void deleteSecret(SecretKind kind, const RepositoryID& id, UnlockAllowance& allowance,
                      std::stop_token stopToken = {}) override;
    void deleteAllSecrets(const RepositoryID& id, UnlockAllowance& allowance,
                          std::stop_token stopToken = {}) override;

    /// writesWaiting is how many writes of the item wait now for an earlier one to end, those
    /// whose calls were left behind past their deadline or stop included.
    std::size_t writesWaiting(SecretKind kind, const RepositoryID& id) const;

private:
    class Call;

    std::string service(SecretKind kind) const;
    std::optional<std::string> read(SecretKind kind, const RepositoryID& id,
                                    std::stop_token stopToken, UnlockAllowance& allowance) const;
    void remove(SecretKind kind, const RepositoryID& id, std::stop_token stopToken,
                UnlockAllowance& allowance);

    std::string servicePrefix_;
    bool useDataProtectionKeychain_;
    std::chrono::milliseconds callTimeout_;
    std::chrono::milliseconds promptTimeout_;
    KeyringTurns writes_;
    /// prompts_ holds the unlock window open, keyed by the bus name of the daemon showing it.
    KeyringTurns prompts_;
};

} // namespace stowlark
