// AppModel: status texts, destination queries and the engine access probe.
#include "app/model/AppModel.hpp"

#include "app/model/BackupRoutes.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "core/system/ProcessLiveness.hpp"
#include "core/system/UserFolders.hpp"
#include "core/text/RelativeTime.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "engine/driver/ResticEngineLocator.hpp"

#include <algorithm>

namespace stowlark {

bool AppModel::isPaused() const {
    return state_.pausedUntil && *state_.pausedUntil > options_.clock->now();
}

HealthState AppModel::overallState() const {
    if (state_.assessments.empty()) {
        return state_.repositories.empty() ? HealthState::attention : HealthState::healthy;
    }
    // Chosen folders that reach no destination are not backed up, however well the kept
    // backups are.
    auto worst = foldersGoNowhere(state_) ? HealthState::attention : HealthState::healthy;
    for (const auto& [id, assessment] : state_.assessments) {
        worst = std::max(worst, assessment.state);
    }
    return worst;
}

std::string AppModel::statusHeadline() const {
    if (state_.repositories.empty()) {
        return "No destination set up yet.";
    }
    if (isPaused()) {
        const RelativeTimeFormatter formatter(RelativeTimeFormatter::UnitsStyle::full);
        // Said so that it reads as paused now, with the moment they start again after it.
        return "Backups are paused — they resume " +
               formatter.phrase(*state_.pausedUntil, options_.clock->now()) + ".";
    }
    // Before the history is read nothing is known of the destinations' health.
    if (!state_.historyRead) {
        return "Reading the backup history…";
    }
    const auto worst = overallState();
    // Nothing of this computer is backed up: that says more than how a kept backup fares,
    // unless one is at risk.
    if (worst == HealthState::attention && foldersGoNowhere(state_)) {
        return "The folders you chose are backed up nowhere: this computer backs up into none "
               "of its destinations. Press Back up here on a destination's card under Where "
               "it's kept, or add one there with Add destination.";
    }
    // Among destinations that share the worst state, the one first in the configuration
    // speaks, so the headline does not jump between them from one refresh to the next.
    for (const auto& repository : state_.repositories) {
        const auto found = state_.assessments.find(repository.id);
        if (found != state_.assessments.end() && found->second.state == worst) {
            return found->second.headline;
        }
    }
    for (const auto& [id, assessment] : state_.assessments) {
        if (assessment.state == worst) {
            return assessment.headline;
        }
    }
    return "Everything is up to date.";
}

std::optional<Date> AppModel::lastBackupDate() const {
    // Read from what the refresh published, never from the history on the GUI thread.
    std::optional<Date> latest;
    for (const auto& repository : state_.repositories) {
        const auto found = state_.lastBackupByRepository.find(repository.id);
        if (found != state_.lastBackupByRepository.end()) {
            latest = std::max(latest.value_or(found->second), found->second);
        }
    }
    return latest;
}

std::optional<std::int64_t> AppModel::protectedBytes() const {
    const RunRecord* latest = nullptr;
    for (const auto& run : state_.recentActivity) {
        if (run.kind == RunKind::backup && isSuccess(run.outcome) && run.bytesProcessed > 0 &&
            (latest == nullptr || run.finishedAt > latest->finishedAt)) {
            latest = &run;
        }
    }
    return latest ? std::optional(latest->bytesProcessed) : std::nullopt;
}

bool AppModel::engineLacksFullDiskAccess() const {
    return state_.fullDiskAccess == FullDiskAccess::Status::granted &&
           state_.engineFullDiskAccess == FullDiskAccess::Status::denied;
}

bool AppModel::isDestinationReachable(const Repository& repository) const {
    // Only a removable disk that is not there puts a destination out of reach: a folder gone
    // from a disk that is there is no reason to wait for the disk, its backups fail and say
    // why; a server is not tested over the network.
    return isDiskConnected(repository).value_or(true);
}

std::optional<std::filesystem::path> AppModel::freeSpaceFolder(const Repository& repository) const {
    // The folder an absent disk leaves behind lies on the system disk, whose space is not
    // the destination's.
    if (isDiskConnected(repository) == false) {
        return std::nullopt;
    }
    if (const auto* folder = repository.backend.get_if<RepositoryBackend::LocalFolder>()) {
        return folder->path;
    }
    if (const auto* disk = repository.backend.get_if<RepositoryBackend::ExternalDisk>()) {
        return options_.removableDisks.volumePath(disk->volumeName);
    }
    return std::nullopt;
}

std::optional<std::int64_t> AppModel::freeBytes(const Repository& repository) const {
    const auto folder = freeSpaceFolder(repository);
    return folder ? options_.freeSpace->available(*folder) : std::nullopt;
}

void AppModel::probeEngineFullDiskAccess() {
    // One probe at a time: each runs a restic dry run, and overlapping ones only pile up.
    // Once Quit is stopping the work, nothing starts, a refresh's probe included.
    if (probeRunning_ || quitting_) {
        return;
    }
    // A disk that is not there can answer nothing, and is not to be touched until it is back,
    // nor a destination where a restic left running still waits: the probe asks the first
    // destination within reach.
    const auto reachable =
        std::ranges::find_if(state_.repositories, [this](const Repository& each) {
            return isDestinationReachable(each) && !driver_->isLeftRunning(each.resticLocation());
        });
    if (reachable == state_.repositories.end()) {
        return;
    }
    probeRunning_ = true;
    work_.run(
        [driver = driver_, resolver = resolver_, repository = *reachable,
         home = UserFolders::home(options_.environment)](
            std::stop_token stopToken) -> std::optional<FullDiskAccess::Status> {
            // The keyring is read here, off the window's thread: it may not answer. Nobody
            // asked for this look, so a locked keyring ends it without a prompt.
            ResticRepositoryReference reference;
            try {
                reference = resolver->reference(repository, stopToken);
            } catch (const std::exception&) {
                return std::nullopt;
            }
            // Only a refusal to read is an answer of "denied"; restic failing for another
            // reason (no repository, wrong password, no restic) says nothing about access.
            bool conclusive = true;
            const auto status = FullDiskAccess::verifyEngineInheritsAccess(
                std::nullopt,
                [&](const std::filesystem::path& path) {
                    try {
                        // Only the folder's own listing is read: what lies below is left
                        // out, so the dry run stays short however large the folder is.
                        ExcludeRuleSet listingOnly;
                        listingOnly.patterns = {(path / "*").string()};
                        const auto result =
                            driver->backup(reference, {path.string()}, listingOnly, {},
                                           std::nullopt, false, true, {}, stopToken);
                        return !result.wasIncomplete();
                    } catch (const StowlarkError& error) {
                        // A destination refusing the sign-in says nothing about files.
                        const auto* denied = error.getIf<StowlarkError::PermissionDenied>();
                        conclusive = denied != nullptr &&
                                     denied->refuser == StowlarkError::Refuser::fileSystem;
                        return false;
                    } catch (const std::exception&) {
                        conclusive = false;
                        return false;
                    }
                },
                home);
            return conclusive ? std::optional(status) : std::nullopt;
        },
        [this](std::optional<FullDiskAccess::Status> status) {
            probeRunning_ = false;
            if (status) {
                publish([&](AppModelState& state) { state.engineFullDiskAccess = *status; });
            }
        });
}

bool AppModel::lockOwnerIsAlive(std::int64_t processID) {
    return isProcessAlive(processID);
}

} // namespace stowlark
