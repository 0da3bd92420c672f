#include "proof/health/HealthInputsReading.hpp"

#include "core/history/RunVerdict.hpp"
#include "core/model/StowlarkError.hpp"

#include <exception>
#include <string_view>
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

// loggedCode is the error code and sentence an error line of a failed check names, in the
// form it had while a check that could not run was kept as a failed check: "… failed:
// wrong_password — The saved password …".
std::optional<std::pair<std::string, std::string>> loggedCode(std::string_view message) {
    static constexpr std::string_view failed = "failed: ";
    static constexpr std::string_view dash = " \u2014 ";
    for (auto at = message.find(failed); at != std::string_view::npos;
         at = message.find(failed, at + 1)) {
        const auto code = message.substr(at + failed.size());
        const auto end = code.find_first_not_of("abcdefghijklmnopqrstuvwxyz_");
        if (end != 0 && end != std::string_view::npos && code.substr(end).starts_with(dash)) {
            return std::pair{std::string(code.substr(0, end)),
                             std::string(code.substr(end + dash.size()))};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<RunRecord> storedNotRun(const HistoryStore& history, const VerificationRecord& check,
                                      const RepositoryID& id) {
    if (check.passed || !check.brokenPackList().empty()) {
        return std::nullopt;
    }
    // The line was written just after the check's end was read, the record just after it.
    const Date from = addingSeconds(check.startedAt, -1);
    const Date to = addingSeconds(check.finishedAt, 5);
    const auto notRun = [&](std::string code, std::string sentence) -> std::optional<RunRecord> {
        if (code == damagedDataErrorCode || !StowlarkError::ofStoredCode(code)) {
            return std::nullopt;
        }
        return RunRecord(check.id, check.repositoryID, std::nullopt, check.kind, RunOutcome::failed,
                         check.startedAt, check.finishedAt, std::nullopt, 0, 0, 0, 0, 0, 0, false,
                         std::move(code), std::move(sentence), 1);
    };
    auto beside = orNothing([&] { return history.lastRun(check.kind, id); });
    // Two runs of a kind never overlap in time unless they are the same attempt.
    if (beside && beside->outcome == RunOutcome::failed && beside->errorCode &&
        !(check.finishedAt < beside->startedAt) && !(beside->finishedAt < check.startedAt)) {
        return notRun(*beside->errorCode, beside->errorSentence().value_or(""));
    }
    for (const auto& line :
         orNothing([&] { return history.logEntries(id, "verification", from, to, 10); })) {
        if (auto logged = loggedCode(line.message)) {
            return notRun(std::move(logged->first), std::move(logged->second));
        }
    }
    return std::nullopt;
}

namespace {

// ChecksOnRecord are a destination's newest checks that ran, of each kind, and the failed
// checks stored before that are read as checks that could not run.
struct ChecksOnRecord {
    std::optional<VerificationRecord> structure;
    std::optional<VerificationRecord> data;
    std::optional<VerificationRecord> fullRead;
    std::vector<RunRecord> notRun;
};

// checksOnRecord reads the newest check of each kind, and the newest full read, leaving out
// the stored checks that could not run, which said nothing of the data.
ChecksOnRecord checksOnRecord(const HistoryStore& history, const RepositoryID& id) {
    ChecksOnRecord checks;
    checks.structure =
        orNothing([&] { return history.lastVerification(RunKind::structureCheck, id); });
    checks.data = orNothing([&] { return history.lastVerification(RunKind::dataCheck, id); });
    checks.fullRead =
        orNothing([&] { return history.lastReading(RunKind::dataCheck, fullDataSubset, id); });
    const auto stored = [&](const std::optional<VerificationRecord>& check) {
        return check ? storedNotRun(history, *check, id) : std::nullopt;
    };
    auto structureNotRun = stored(checks.structure);
    auto dataNotRun = stored(checks.data);
    auto fullNotRun = checks.fullRead && checks.data && checks.fullRead->id == checks.data->id
                          ? dataNotRun
                          : stored(checks.fullRead);
    if (!structureNotRun && !dataNotRun && !fullNotRun) {
        return checks;
    }
    // Read back past them: each kind's newest check that did run stands for it.
    checks.structure.reset();
    checks.data.reset();
    checks.fullRead.reset();
    constexpr std::int64_t reach = 20;
    for (auto& check : orNothing([&] { return history.verifications(id, reach); })) {
        if (auto notRun = storedNotRun(history, check, id)) {
            checks.notRun.push_back(std::move(*notRun));
            continue;
        }
        auto& newest = check.kind == RunKind::dataCheck ? checks.data : checks.structure;
        if (!newest) {
            newest = check;
        }
        if (check.kind == RunKind::dataCheck && check.dataSubset == fullDataSubset &&
            !checks.fullRead) {
            checks.fullRead = check;
        }
    }
    return checks;
}

// lastOpened is the newest moment on record at which a run opened the repository: a backup
// that succeeded, or a check or drill that read it.
std::optional<Date> lastOpened(const HealthInputs& inputs) {
    std::optional<Date> newest = inputs.lastSuccessfulBackup;
    const auto consider = [&newest](const auto& record) {
        if (record && (!newest || *newest < record->finishedAt)) {
            newest = record->finishedAt;
        }
    };
    consider(inputs.lastStructureCheck);
    consider(inputs.lastDataCheck);
    consider(inputs.lastDrill);
    return newest;
}

// lastCheckNotRun is the newest check or drill that could not run (kept as a run of its kind,
// or stored as a failed check before that), when no run has opened the repository since: once
// one has, whatever stopped it is mended. One that the keyring stopped is mended as well once
// the keyring handed over the password (keyringReadAt).
std::optional<RunRecord> lastCheckNotRun(const HistoryStore& history, const HealthInputs& inputs,
                                         const RepositoryID& id,
                                         std::vector<RunRecord> storedNotRun,
                                         std::optional<Date> keyringReadAt) {
    const auto opened = lastOpened(inputs);
    std::optional<RunRecord> newest;
    const auto consider = [&](std::optional<RunRecord> attempt) {
        if (!attempt || attempt->outcome != RunOutcome::failed ||
            (opened && *opened >= attempt->finishedAt) ||
            (attempt->errorCode == "keyring_unavailable" && keyringReadAt &&
             *keyringReadAt >= attempt->finishedAt) ||
            (newest && newest->finishedAt >= attempt->finishedAt)) {
            return;
        }
        newest = std::move(attempt);
    };
    for (const auto kind : {RunKind::structureCheck, RunKind::dataCheck, RunKind::restoreDrill}) {
        consider(orNothing([&] { return history.lastRun(kind, id); }));
    }
    for (auto& attempt : storedNotRun) {
        consider(std::move(attempt));
    }
    return newest;
}

// failedSincePass is the newest drill that failed, unless one passed after it.
std::optional<DrillRecord> failedSincePass(const HistoryStore& history, const RepositoryID& id) {
    // Read in growing pages: few drills come between a failure and the next verdict.
    for (std::int64_t limit = 16;; limit *= 16) {
        const auto drills = history.drills(id, limit);
        for (const auto& drill : drills) {
            switch (verdictOf(drill)) {
            case RunVerdict::passed:
                return std::nullopt;
            case RunVerdict::failed:
                return drill;
            default:
                break;
            }
        }
        if (static_cast<std::int64_t>(drills.size()) < limit) {
            return std::nullopt;
        }
    }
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
    inputs.backedUpFromHere = conditions.listedBySourceSet;
    inputs.awaitsFolders = conditions.awaitsFolders;
    // A configuration written before destinations kept the moment tells none.
    if (repository.createdAt != Date{}) {
        inputs.destinationAddedAt = repository.createdAt;
    }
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
    auto checks = checksOnRecord(history, id);
    inputs.lastStructureCheck = std::move(checks.structure);
    inputs.lastDataCheck = std::move(checks.data);
    inputs.lastDrill = orNothing([&] { return history.lastDrill(id); });
    if (inputs.lastDrill && verdictOf(*inputs.lastDrill) == RunVerdict::inconclusive) {
        inputs.lastFailedDrill = orNothing([&] { return failedSincePass(history, id); });
    }
    inputs.lastDamageFound =
        orNothing([&] { return history.lastDamageFound(RunKind::dataCheck, id); });
    inputs.lastFullDataCheck = std::move(checks.fullRead);
    if (inputs.consecutiveBackupFailures > 0) {
        // An interrupted backup is no failure: the failure is the newest one that ended.
        inputs.lastBackupFailure =
            orNothing([&] { return history.lastEndedRun(RunKind::backup, id); });
    }
    inputs.lastCheckNotRun =
        lastCheckNotRun(history, inputs, id, std::move(checks.notRun), conditions.keyringReadAt);
    inputs.lastLockedRestore =
        orNothing([&] { return history.lastFailure(RunKind::restore, "repo_locked", id); });
    inputs.lastDamagedRestore =
        orNothing([&] { return history.lastFailure(RunKind::restore, damagedDataErrorCode, id); });
    inputs.destinationReachable = conditions.reachable;
    inputs.destinationAnswers = conditions.answers;
    inputs.secondsWithoutProgress = conditions.secondsWithoutProgress;
    inputs.destinationSyncService = repository.backend.syncService();
    inputs.freeBytesAtDestination = conditions.freeBytes;
    inputs.passwordMissing = conditions.passwordMissing;
    inputs.structureCheckIntervalDays = repository.structureCheckIntervalDays;
    inputs.dataCheckIntervalDays = repository.readDataCheckIntervalDays;
    inputs.drillIntervalDays = repository.restoreDrillIntervalDays;
    return inputs;
}

} // namespace stowlark
