/*
 * Checks whether a destination can be used, first with quick local tests and then by asking restic
 * for the repository's configuration. test times the whole run on the monotonic clock, and it
 * stops at the first local failure before restic is called. askRestic turns every exception into
 * an outcome. restic's not-found answer becomes a reachable place that holds no repository yet.
 */
#include "setup/destinations/ConnectionTester.hpp"

#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "engine/driver/ResticDriver.hpp"

#include <filesystem>
#include <unistd.h>

namespace stowlark {

namespace fs = std::filesystem;

std::optional<StowlarkError> ConnectionTestResult::error() const {
    if (const auto* failed = outcome.get_if<Outcome::Failed>()) {
        return failed->error;
    }
    return std::nullopt;
}

ConnectionTester::ConnectionTester(std::shared_ptr<ResticDriver> driver,
                                   std::shared_ptr<const RepositoryResolver> resolver,
                                   double timeout, RemovableDisks disks)
    : driver_(std::move(driver)), resolver_(std::move(resolver)), timeout_(timeout),
      disks_(std::move(disks)) {}

ConnectionTestResult ConnectionTester::test(const Repository& repository,
                                            std::stop_token stopToken) const {
    // Timing starts before the local pre-check, so duration covers both steps.
    const double start = MonotonicTime::seconds();
    auto outcome = [&] {
        if (auto failure = localPreCheck(repository.backend)) {
            return ConnectionTestResult::Outcome::failed(std::move(*failure));
        }
        return askRestic(repository, stopToken);
    }();
    return {std::move(outcome), MonotonicTime::seconds() - start};
}

std::optional<StowlarkError>
ConnectionTester::localPreCheck(const RepositoryBackend& backend) const {
    std::error_code error;
    if (const auto* local = backend.get_if<RepositoryBackend::LocalFolder>()) {
        // A folder typed with a trailing slash names that folder, not an empty last name
        // whose parent would be the folder itself.
        fs::path path = local->path;
        // Strips empty trailing names, so "/backups/" becomes "/backups". "/" stops at once
        // because it has no relative part.
        while (!path.has_filename() && path.has_relative_path()) {
            path = path.parent_path();
        }
        // An error from exists counts as the folder being absent, which leads to the parent check
        // below.
        if (fs::exists(path, error)) {
            if (!fs::is_directory(path, error)) {
                return StowlarkError::repositoryNotFound(local->path);
            }
            // access checks write permission for the process's real user.
            if (::access(path.c_str(), W_OK) != 0) {
                return StowlarkError::permissionDenied(local->path,
                                                       "the destination folder is not writable",
                                                       StowlarkError::Refuser::destinationFolder);
            }
            return std::nullopt;
        }
        // A folder that does not exist yet is accepted as long as its parent does.
        if (!fs::exists(path.parent_path(), error)) {
            return StowlarkError::repositoryNotFound(local->path);
        }
        return std::nullopt;
    }
    if (const auto* disk = backend.get_if<RepositoryBackend::ExternalDisk>()) {
        // A folder left where the disk was unmounted is no disk.
        if (!disks_.mountedVolume(disk->volumeName)) {
            return StowlarkError::repositoryNotFound(disks_.volumePath(disk->volumeName).string());
        }
    }
    return std::nullopt;
}

ConnectionTestResult::Outcome ConnectionTester::askRestic(const Repository& repository,
                                                          std::stop_token stopToken) const {
    using Outcome = ConnectionTestResult::Outcome;
    try {
        const auto reference = resolver_->reference(repository, stopToken);
        const auto config = driver_->repositoryConfig(reference, timeout_, stopToken);
        return Outcome::existingRepository(config.id, config.version);
    } catch (const StowlarkError& error) {
        // restic finding no repository means the place was reached, so it is reported as empty
        // rather than failed.
        if (error.is<StowlarkError::RepositoryNotFound>()) {
            return Outcome::reachableButEmpty();
        }
        return Outcome::failed(error);
    } catch (const std::exception& error) {
        // Other exceptions are wrapped as resticFailed with -1 and their message, so test itself
        // never throws.
        return Outcome::failed(StowlarkError::resticFailed(-1, error.what()));
    } catch (...) {
        return Outcome::failed(StowlarkError::resticFailed(-1, "unknown error"));
    }
}

} // namespace stowlark
