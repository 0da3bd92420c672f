/*
 * Keeps secrets in a std::map guarded by a mutex. Each of the four operations first rethrows
 * failure when it is set, so tests can make calls fail while storage stays untouched. Allowances
 * and stop tokens are ignored.
 */
#include "core/secrets/InMemoryCredentialStore.hpp"

namespace stowlark {

std::string InMemoryCredentialStore::key(SecretKind kind, const RepositoryID& id) {
    return id.description() + "/" + std::string(rawValue(kind));
}

void InMemoryCredentialStore::throwFailureIfSet() const {
    if (failure) {
        std::rethrow_exception(failure);
    }
}

std::optional<std::string> InMemoryCredentialStore::secret(SecretKind kind, const RepositoryID& id,
                                                           std::stop_token) const {
    throwFailureIfSet();
    const std::lock_guard guard(lock_);
    const auto entry = storage_.find(key(kind, id));
    if (entry == storage_.end()) {
        return std::nullopt;
    }
    return entry->second;
}

void InMemoryCredentialStore::setSecret(const std::string& secret, SecretKind kind,
                                        const RepositoryID& id, UnlockAllowance&, std::stop_token) {
    throwFailureIfSet();
    const std::lock_guard guard(lock_);
    // operator[] inserts or overwrites, so a second write replaces the first value.
    storage_[key(kind, id)] = secret;
}

void InMemoryCredentialStore::deleteSecret(SecretKind kind, const RepositoryID& id,
                                           UnlockAllowance&, std::stop_token) {
    throwFailureIfSet();
    const std::lock_guard guard(lock_);
    // Erasing an absent key removes nothing and raises no error.
    storage_.erase(key(kind, id));
}

void InMemoryCredentialStore::deleteAllSecrets(const RepositoryID& id, UnlockAllowance& allowance,
                                               std::stop_token stopToken) {
    // With failure set, the first deleteSecret throws before any entry is removed.
    for (const auto kind : allCases<SecretKind>()) {
        deleteSecret(kind, id, allowance, stopToken);
    }
}

std::size_t InMemoryCredentialStore::count() const {
    // Takes the lock but skips throwFailureIfSet, so counting still works while failure is set.
    const std::lock_guard guard(lock_);
    return storage_.size();
}

} // namespace stowlark
