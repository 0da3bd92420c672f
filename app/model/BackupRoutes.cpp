/*
 * Decides from the model state which destinations this computer backs up into, using its source
 * sets, its awaiting-folder list and its configured repositories. awaitsFolders builds on
 * backsUpInto.
 */
#include "app/model/BackupRoutes.hpp"

#include <algorithm>

namespace stowlark {

bool backsUpInto(const AppModelState& state, const RepositoryID& destination) {
    // Until a source set exists, only the awaiting list counts. Once one exists, that list is
    // ignored.
    if (state.sourceSets.empty()) {
        return state.awaitingFolders.contains(destination);
    }
    return std::ranges::any_of(state.sourceSets,
                               [&](const SourceSet& set) { return set.backsUpInto(destination); });
}

bool awaitsFolders(const AppModelState& state, const RepositoryID& destination) {
    if (!backsUpInto(state, destination)) {
        return false;
    }
    // A destination listed only by sets with no paths still awaits folders. With no sets at all,
    // none_of is true for an awaiting destination.
    return std::ranges::none_of(state.sourceSets, [&](const SourceSet& set) {
        return set.backsUpInto(destination) && !set.paths.empty();
    });
}

bool foldersGoNowhere(const AppModelState& state) {
    const auto configured = [&](const RepositoryID& id) {
        return std::ranges::any_of(
            state.repositories, [&](const Repository& repository) { return repository.id == id; });
    };
    // With no destination at all, the headline already asks for one.
    return !state.repositories.empty() &&
           std::ranges::any_of(state.sourceSets, [&](const SourceSet& set) {
               // Only enabled sets with paths count. A set with no destination IDs, or only IDs
               // that no repository has, makes this true.
               return set.isEnabled && !set.paths.empty() &&
                      std::ranges::none_of(set.destinationIDs, configured);
           });
}

} // namespace stowlark
