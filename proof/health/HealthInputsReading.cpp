#include "proof/health/HealthInputsReading.hpp"

#include <exception>
#include <utility>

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

// lastCheckNotRun is the newest check or drill that could not run, of the kinds whose newest
// record that did run is older than it.
std::optional<RunRecord> lastCheckNotRun(const HistoryStore& history, const HealthInputs& inputs,
                                         const RepositoryID& id) {
    const auto finished = [](const auto& record) {
        return record ? std::optional(record->finishedAt) : std::nullopt;
    };
    std::optional<RunRecord> newest;
    for (const auto& kindAndRan :
         {std::pair{RunKind::structureCheck, finished(inputs.lastStructureCheck)},
          std::pair{RunKind::dataCheck, finished(inputs.lastDataCheck)},
          std::pair{RunKind::restoreDrill, finished(inputs.lastDrill)}}) {
        // Named apart: clang 14 cannot capture a structured binding in a lambda.
        const RunKind kind = kindAndRan.first;
        const auto& ran = kindAndRan.second;
        auto attempt = orNothing([&] { return history.lastRun(kind, id); });
        if (!attempt || attempt->outcome != RunOutcome::failed ||
            (ran && *ran >= attempt->finishedAt) ||
            (newest && newest->finishedAt >= attempt->finishedAt)) {
            continue;
        }
        newest = std::move(attempt);
    }
    return newest;
}

} // namespace

HealthInputs readHealthInputs(const Repository& repository, const HistoryStore& history,
                              const DestinationConditions& conditions) {
    const auto& id = repository.id;
    const auto lastBackup = orNothing([&] { return history.lastSuccessfulBackup(id); });
    HealthInputs inputs;
    inputs.repositoryName = repository.name;
    if (const auto* sftp = repository.backend.get_if<RepositoryBackend::Sftp>()) {
        inputs.knownHost = sftp->knownHostName();
    }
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
    inputs.lastDamageFound =
        orNothing([&] { return history.lastDamageFound(RunKind::dataCheck, id); });
    inputs.lastFullDataCheck =
        orNothing([&] { return history.lastReading(RunKind::dataCheck, fullDataSubset, id); });
    if (inputs.consecutiveBackupFailures > 0) {
        inputs.lastBackupFailure = orNothing([&] { return history.lastRun(RunKind::backup, id); });
    }
    inputs.lastCheckNotRun = lastCheckNotRun(history, inputs, id);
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
