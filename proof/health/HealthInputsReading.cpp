#include "proof/health/HealthInputsReading.hpp"

#include <exception>

namespace stowlark {

namespace {

// orNothing answers what a history query gives, or the empty value when it fails: the
// assessment then reads that part of the history as missing.
template <typename Query> auto orNothing(Query query) -> decltype(query()) {
    try {
        return query();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

HealthInputs readHealthInputs(const Repository& repository, const HistoryStore& history,
                              const DestinationConditions& conditions) {
    const auto& id = repository.id;
    const auto lastBackup = orNothing([&] { return history.lastSuccessfulBackup(id); });
    HealthInputs inputs;
    inputs.repositoryName = repository.name;
    inputs.isPaused = repository.isPaused || conditions.pausedByApplication;
    inputs.consecutiveBackupFailures =
        orNothing([&] { return history.consecutiveFailureCount(id); });
    if (lastBackup) {
        inputs.lastSuccessfulBackup = lastBackup->finishedAt;
        inputs.lastBackupOmittedCount = lastBackup->omittedItemCount;
        inputs.lastBackupFileCount = lastBackup->fileCount();
        // Without a snapshot mechanism (ext4, sources across file systems) every backup
        // reads the live disk; the snapshot finding would then flag each one with nothing
        // the user could change, so the fact is left unknown.
        if (conditions.localSnapshotsAvailable) {
            inputs.lastBackupUsedSnapshot = lastBackup->usedSnapshot;
        }
    }
    inputs.lastStructureCheck =
        orNothing([&] { return history.lastVerification(RunKind::structureCheck, id); });
    inputs.lastDataCheck =
        orNothing([&] { return history.lastVerification(RunKind::dataCheck, id); });
    inputs.lastDrill = orNothing([&] { return history.lastDrill(id); });
    inputs.lastDamagedRestore =
        orNothing([&] { return history.lastFailure(RunKind::restore, damagedDataErrorCode, id); });
    inputs.destinationReachable = conditions.reachable;
    inputs.destinationSyncService = repository.backend.syncService();
    inputs.freeBytesAtDestination = conditions.freeBytes;
    inputs.structureCheckIntervalDays = repository.structureCheckIntervalDays;
    inputs.dataCheckIntervalDays = repository.readDataCheckIntervalDays;
    inputs.drillIntervalDays = repository.restoreDrillIntervalDays;
    return inputs;
}

} // namespace stowlark
