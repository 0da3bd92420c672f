#include "core/configuration/ConfigurationIdentifiers.hpp"

#include <algorithm>
#include <unordered_set>

namespace stowlark {

namespace {

/// firstRepeated is the first identifier of the list that an earlier one already holds.
template <typename Holder, typename Id>
std::optional<Id> firstRepeated(const std::vector<Holder>& holders, Id Holder::*field) {
    std::unordered_set<Id> seen;
    for (const auto& holder : holders) {
        if (!seen.insert(holder.*field).second) {
            return holder.*field;
        }
    }
    return std::nullopt;
}

/// listInstead replaces each occurrence of the shared identifier by the given ones that the
/// list does not hold yet.
void listInstead(std::vector<RepositoryID>& list, const ReplacedIdentifier& replaced) {
    const auto at = std::ranges::find(list, replaced.shared);
    if (at == list.end()) {
        return;
    }
    std::erase(list, replaced.shared);
    for (const auto& id : replaced.given) {
        if (std::ranges::find(list, id) == list.end()) {
            list.push_back(id);
        }
    }
}

} // namespace

std::vector<ReplacedIdentifier> giveOwnIdentifiers(RepositoryConfiguration& configuration) {
    const RepositoryID nil;
    std::vector<ReplacedIdentifier> replaced;
    std::unordered_set<RepositoryID> seen;
    for (auto& repository : configuration.repositories) {
        const auto shared = repository.id;
        if (shared != nil && seen.insert(shared).second) {
            continue;
        }
        auto entry = std::ranges::find(replaced, shared, &ReplacedIdentifier::shared);
        if (entry == replaced.end()) {
            entry = replaced.insert(replaced.end(), ReplacedIdentifier{shared, {}});
        }
        repository.id = RepositoryID::random();
        entry->given.push_back(repository.id);
    }
    // A source set that listed the nil identifier meant whichever destination held it; which
    // one cannot be told, so it lists them all rather than silently back up to none.
    for (auto& set : configuration.sourceSets) {
        for (const auto& entry : replaced) {
            if (entry.shared == nil) {
                listInstead(set.destinationIDs, entry);
            }
        }
    }
    std::unordered_set<SourceSetID> seenSets;
    for (auto& set : configuration.sourceSets) {
        if (!seenSets.insert(set.id).second) {
            set.id = SourceSetID::random();
            seenSets.insert(set.id);
        }
    }
    return replaced;
}

std::optional<std::string> sharedIdentifier(const RepositoryConfiguration& configuration) {
    if (const auto id = firstRepeated(configuration.repositories, &Repository::id)) {
        return "two destinations share the identifier " + id->description();
    }
    if (const auto id = firstRepeated(configuration.sourceSets, &SourceSet::id)) {
        return "two source sets share the identifier " + id->description();
    }
    return std::nullopt;
}

} // namespace stowlark
