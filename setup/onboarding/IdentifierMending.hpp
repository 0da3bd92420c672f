#pragma once

#include "core/model/Identifiers.hpp"

#include <memory>
#include <stop_token>
#include <vector>

namespace stowlark {

class CredentialStoring;
class ExistingRepositoryConnector;
class HistoryStore;
class RepositoryStore;

/// IdentifierMending mends a configuration in which destinations do not each have an
/// identifier of their own (an earlier build connected every existing backup under the nil
/// identifier), moving the saved secrets and the history after the new identifiers where it
/// can tell whose they are. Its operations may be called from any thread.
class IdentifierMending {
public:
    IdentifierMending(std::shared_ptr<RepositoryStore> store,
                      std::shared_ptr<CredentialStoring> credentials,
                      std::shared_ptr<HistoryStore> history);

    /// mend gives every destination that holds the nil identifier, or an earlier
    /// destination's, a new one and saves the configuration; it runs no restic. A lone holder
    /// of the nil identifier takes its secrets along, and the history recorded under it since
    /// the destination was added. Where several held the nil identifier, the password kept
    /// under it is left for placeLeftoverPassword, and its history belongs to none of them.
    /// It returns whether a password was left so. Throws RepositoryStore::StoreError when the
    /// mended configuration cannot be saved; then nothing was changed.
    bool mend() const;

    /// placeLeftoverPassword tries a password kept under the nil identifier, which no
    /// destination holds any more, on each destination without a saved password; the first it
    /// opens takes it, with every other secret kept there, and the nil identifier's secrets are
    /// removed. Where none can be told, the password stays for a later try. It returns the
    /// destinations that are left without a saved password.
    std::vector<RepositoryID> placeLeftoverPassword(const ExistingRepositoryConnector& connector,
                                                    std::stop_token stopToken = {}) const;

private:
    const std::shared_ptr<RepositoryStore> store_;
    const std::shared_ptr<CredentialStoring> credentials_;
    const std::shared_ptr<HistoryStore> history_;
};

} // namespace stowlark
