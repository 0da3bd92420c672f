#include "setup/onboarding/IdentifierMending.hpp"

#include "core/configuration/ConfigurationIdentifiers.hpp"
#include "core/configuration/RepositoryStore.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/secrets/CredentialStoring.hpp"
#include "setup/onboarding/ExistingRepositoryConnector.hpp"

#include <algorithm>

namespace stowlark {

namespace {

const RepositoryID nilIdentifier{};

/// copySecrets stores every secret kept under one identifier under another as well; false
/// when the keyring refused, and then the caller keeps the originals.
bool copySecrets(CredentialStoring& credentials, const RepositoryID& from, const RepositoryID& to) {
    try {
        for (const auto kind : allCases<SecretKind>()) {
            if (const auto secret = credentials.secret(kind, from)) {
                credentials.setSecret(*secret, kind, to);
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void deleteSecrets(CredentialStoring& credentials, const RepositoryID& id) {
    try {
        credentials.deleteAllSecrets(id);
    } catch (const std::exception&) {
        // A copy left behind under an identifier no destination holds opens nothing new.
    }
}

} // namespace

IdentifierMending::IdentifierMending(std::shared_ptr<RepositoryStore> store,
                                     std::shared_ptr<CredentialStoring> credentials,
                                     std::shared_ptr<HistoryStore> history)
    : store_(std::move(store)), credentials_(std::move(credentials)), history_(std::move(history)) {
}

bool IdentifierMending::mend() const {
    {
        auto trial = store_->configuration();
        if (giveOwnIdentifiers(trial).empty()) {
            return false;
        }
    }
    std::vector<ReplacedIdentifier> replaced;
    std::vector<Repository> loneHolders;
    bool secretsCopied = false;
    store_->mutate([&](RepositoryConfiguration& configuration) {
        const auto before = configuration.repositories;
        replaced = giveOwnIdentifiers(configuration);
        loneHolders.clear();
        for (std::size_t i = 0; i < before.size(); ++i) {
            const auto entry =
                std::ranges::find(replaced, before[i].id, &ReplacedIdentifier::shared);
            if (entry != replaced.end() && entry->shared == nilIdentifier &&
                entry->given.size() == 1) {
                loneHolders.push_back(configuration.repositories[i]);
            }
        }
        // The secrets are copied before the configuration names the new identifier, so that
        // no moment leaves the destination without them; the originals go once it is saved.
        secretsCopied = loneHolders.empty() ||
                        copySecrets(*credentials_, nilIdentifier, loneHolders.front().id);
    });
    for (const auto& repository : loneHolders) {
        if (secretsCopied) {
            deleteSecrets(*credentials_, nilIdentifier);
        }
        // Only rows recorded since the destination was added can be its own; older ones
        // belonged to a destination removed before it.
        try {
            history_->reassign(nilIdentifier, repository.id, repository.createdAt);
        } catch (const std::exception&) {
            // Rows that stay under the nil identifier are shown as no destination's.
        }
        history_->log(LogLevel::info, "destinations",
                      "Gave “" + repository.name + "” an identifier of its own.", repository.id);
    }
    const auto shared = std::ranges::any_of(replaced, [](const ReplacedIdentifier& entry) {
        return entry.shared == nilIdentifier && entry.given.size() > 1;
    });
    if (shared) {
        history_->log(LogLevel::warning, "destinations",
                      "Several destinations shared one identifier; each has one of its own now. "
                      "Their saved password goes to the one it opens.");
    }
    return shared || !secretsCopied;
}

std::vector<RepositoryID>
IdentifierMending::placeLeftoverPassword(const ExistingRepositoryConnector& connector,
                                         std::stop_token stopToken) const {
    std::vector<Repository> without;
    try {
        for (const auto& repository : store_->repositories()) {
            if (!credentials_->secret(SecretKind::repositoryPassword, repository.id, stopToken)) {
                without.push_back(repository);
            }
        }
        const auto leftover =
            credentials_->secret(SecretKind::repositoryPassword, nilIdentifier, stopToken);
        const auto holdsNil = std::ranges::any_of(
            without, [](const Repository& each) { return each.id == nilIdentifier; });
        if (leftover && !holdsNil) {
            for (auto each = without.begin(); each != without.end(); ++each) {
                try {
                    connector.replacePassword(*each, {*leftover, false}, stopToken);
                } catch (const ExistingRepositoryConnector::ConnectError&) {
                    continue;
                }
                if (copySecrets(*credentials_, nilIdentifier, each->id)) {
                    deleteSecrets(*credentials_, nilIdentifier);
                }
                history_->log(LogLevel::info, "destinations",
                              "Found the saved password of “" + each->name +
                                  "”: it opens this backup, and is kept for it.",
                              each->id);
                without.erase(each);
                break;
            }
        }
    } catch (const std::exception&) {
        // A keyring that cannot be asked now is asked again at the next start.
    }
    std::vector<RepositoryID> ids;
    std::ranges::transform(without, std::back_inserter(ids), &Repository::id);
    return ids;
}

} // namespace stowlark
