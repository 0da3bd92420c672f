#include "app/model/BackupRoutes.hpp"

#include <algorithm>

namespace stowlark {

bool backsUpInto(const AppModelState& state, const RepositoryID& destination) {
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
    return std::ranges::none_of(state.sourceSets, [&](const SourceSet& set) {
        return set.backsUpInto(destination) && !set.paths.empty();
    });
}

} // namespace stowlark
