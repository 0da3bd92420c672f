#pragma once

// Destinations and their assessments as the status screens' texts read them from the model.

#include "app/model/AppModelState.hpp"

#include <string>
#include <utility>
#include <vector>

namespace stowlark::test {

/// namedDestination is a destination with a fresh identifier and the name.
inline Repository namedDestination(const std::string& name) {
    Repository repository;
    repository.id = RepositoryID::random();
    repository.name = name;
    return repository;
}

/// modelWith is a published state of the destinations, each identifier of the list assessed
/// in its state.
inline AppModelState modelWith(std::vector<Repository> repositories,
                               const std::vector<std::pair<RepositoryID, HealthState>>& assessed) {
    AppModelState model;
    model.repositories = std::move(repositories);
    for (const auto& [id, state] : assessed) {
        model.assessments[id].state = state;
    }
    return model;
}

} // namespace stowlark::test
