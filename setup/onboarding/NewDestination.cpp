#include "setup/onboarding/NewDestination.hpp"

#include <chrono>

namespace stowlark {

Repository newDestination(std::string name, RepositoryBackend backend) {
    Repository repository;
    // Its own identifier from the start: the password, the history and the source sets find
    // a destination by nothing else.
    repository.id = RepositoryID::random();
    repository.name = std::move(name);
    repository.backend = std::move(backend);
    repository.createdAt = std::chrono::system_clock::now();
    repository.isPaused = false;
    repository.structureCheckIntervalDays = 7;
    repository.readDataCheckIntervalDays = 30;
    repository.readDataPercentage = 5.0;
    repository.restoreDrillIntervalDays = 30;
    repository.drillFileCount = 12;
    return repository;
}

} // namespace stowlark
