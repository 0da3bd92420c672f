#include "proof/verification/VerificationService.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/history/OpenRunGuard.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/model/Uuid.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "orchestration/control/BackupQueue.hpp"
#include "orchestration/control/LeftoverLockRemoval.hpp"
#include "proof/health/HealthFindingRules.hpp"
#include "proof/health/HealthInputsReading.hpp"
#include "proof/verification/ProofNotRun.hpp"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <string_view>

namespace stowlark {

namespace {

// writeQuietly writes one history row; a failed write changes no check's outcome.
template <typename Row> void writeQuietly(HistoryStore& history, const Row& row) {
    try {
        history.record(row);
    } catch (...) {
        // Best effort by design: the record is still returned to the caller.
    }
}

constexpr std::string_view category = "verification";

// foundProblems is what a check that ran to its end found, in words.
std::string foundProblems(const CheckResult& result) {
    const auto packs = result.brokenPacks.size();
    if (packs == 0) {
        return fmt::format("the check found {} problem{} in the repository.", result.errorCount,
                           result.errorCount == 1 ? "" : "s");
    }
    std::string names;
    for (const auto& pack : result.brokenPacks) {
        names += (names.empty() ? "" : ", ") + pack;
    }
    return fmt::format("{} stored data file{} damaged ({}).", packs, packs == 1 ? " is" : "s are",
                       names);
}

// logFailure writes the error line that puts a failed check, or one that could not run, in the
// Log and the diagnostics.
void logFailure(HistoryStore& history, RunKind kind, const Repository& repository,
                std::string_view ending, const std::string& what) {
    try {
        writeQuietly(history,
                     LogEntry(Uuid::random().uuidString(), std::chrono::system_clock::now(),
                              LogLevel::error, std::string(category),
                              fmt::format("{} of “{}” {}: {}", displayName(kind), repository.name,
                                          ending, what),
                              repository.id.description()));
    } catch (...) {
        // Only the formatting can throw, for want of memory; the record is still written.
    }
}

} // namespace

VerificationService::VerificationService(std::shared_ptr<ResticDriver> driver,
                                         std::shared_ptr<const RepositoryResolver> resolver,
                                         std::shared_ptr<HistoryStore> history,
                                         std::shared_ptr<BackupQueue> queue,
                                         std::shared_ptr<const ClockProviding> clock,
                                         std::shared_ptr<const NetworkStateProviding> network,
                                         std::shared_ptr<const LeftoverLockRemoval> lockRemoval)
    : driver_(std::move(driver)), resolver_(std::move(resolver)), history_(std::move(history)),
      queue_(std::move(queue)), clock_(std::move(clock)), network_(std::move(network)),
      lockRemoval_(std::move(lockRemoval)) {}

VerificationRecord VerificationService::runStructureCheck(const Repository& repository,
                                                          std::stop_token stopToken) {
    return check(RunKind::structureCheck, repository, Policy{}, stopToken).record;
}

VerificationRecord VerificationService::runDataCheck(const Repository& repository,
                                                     const Policy& policy,
                                                     std::stop_token stopToken) {
    return check(RunKind::dataCheck, repository, policy, stopToken).record;
}

VerificationService::Outcome VerificationService::check(RunKind kind, const Repository& repository,
                                                        const Policy& policy,
                                                        std::stop_token stopToken) {
    if (kind == RunKind::dataCheck) {
        const bool all = readsAllData(repository, policy);
        return runCheck(kind, repository,
                        all ? std::string(fullDataSubset) : policy.readDataSubset(), all, policy,
                        stopToken);
    }
    return runCheck(RunKind::structureCheck, repository, std::nullopt, false, Policy{}, stopToken);
}

bool VerificationService::readsAllData(const Repository& repository, const Policy& policy) const {
    if (policy.readAllData) {
        return true;
    }
    try {
        return damageFoundSince(readHealthInputs(repository, *history_, {}), *clock_).has_value();
    } catch (...) {
        // Without the history the policy's share is read, as before any damage was seen.
        return false;
    }
}

VerificationService::Outcome
VerificationService::runCheck(RunKind kind, const Repository& repository,
                              const std::optional<std::string>& readDataSubset, bool readAllData,
                              const Policy& policy, std::stop_token stopToken) {
    const Date startedAt = clock_->now();
    ResticRepositoryReference reference;
    try {
        // The check's one read of the keyring: it may ask to unlock it.
        auto allowance = UnlockAllowance::once();
        reference = resolver_->reference(repository, allowance, stopToken);
    } catch (...) {
        return recordFailure(kind, repository, readDataSubset, startedAt, std::current_exception());
    }
    // The limit travels with this run alone: the driver is shared by every service, and a
    // limit left on it would slow every later backup, restore and check.
    const std::optional<std::int64_t> downloadLimit =
        kind == RunKind::dataCheck ? policy.downloadLimitKiBps : std::nullopt;

    BackupQueue::Turn turn(*queue_, repository.id, std::string(displayName(kind)));
    // On record as open until its own record is written, so that a check the program does not
    // live to end is known at its next start.
    const OpenRunGuard open(*history_, Uuid::random().uuidString(), repository.id.description(),
                            std::nullopt, kind, startedAt);
    CheckResult result;
    try {
        if (stopToken.stop_requested()) {
            throw StowlarkError::canceled();
        }
        result = checkClearingLeftoverLock(repository, reference, readDataSubset, readAllData,
                                           downloadLimit, stopToken);
    } catch (...) {
        turn.release();
        return recordFailure(kind, repository, readDataSubset, startedAt, std::current_exception());
    }
    const VerificationRecord record(Uuid::random().uuidString(), repository.id.description(), kind,
                                    startedAt, clock_->now(), result.errorCount, result.brokenPacks,
                                    readDataSubset, result.isClean());
    turn.release();
    if (!record.passed) {
        logFailure(*history_, kind, repository, "failed", foundProblems(result));
    }
    writeQuietly(*history_, record);
    return Outcome{record, std::nullopt};
}

CheckResult VerificationService::checkClearingLeftoverLock(
    const Repository& repository, const ResticRepositoryReference& reference,
    const std::optional<std::string>& readDataSubset, bool readAllData,
    std::optional<std::int64_t> downloadLimit, std::stop_token stopToken) {
    try {
        return driver_->check(reference, readDataSubset, readAllData, {}, stopToken, downloadLimit);
    } catch (const StowlarkError& error) {
        if (!lockRemoval_ ||
            !lockRemoval_->removeIfAbandoned(error, repository, reference, category, stopToken)) {
            throw;
        }
    }
    return driver_->check(reference, readDataSubset, readAllData, {}, stopToken, downloadLimit);
}

VerificationService::Outcome
VerificationService::recordFailure(RunKind kind, const Repository& repository,
                                   const std::optional<std::string>& readDataSubset, Date startedAt,
                                   const std::exception_ptr& failure) {
    const StowlarkError error = asStowlarkError(failure);
    std::vector<std::string> packs;
    if (const auto* corrupted = error.getIf<StowlarkError::CorruptedPack>()) {
        packs = corrupted->packs;
    }
    const VerificationRecord record(Uuid::random().uuidString(), repository.id.description(), kind,
                                    startedAt, clock_->now(), 1, packs, readDataSubset, false);
    if (!couldNotRead(error)) {
        logFailure(*history_, kind, repository, "failed", error.plainEnglishMessage());
        writeQuietly(*history_, record);
        return Outcome{record, error};
    }
    // A stop is the user's own doing: on record, but no failure for the Log.
    if (!error.is<StowlarkError::Canceled>()) {
        logFailure(*history_, kind, repository, notRunEnding(verdictOf(error)),
                   error.plainEnglishMessage());
    }
    writeQuietly(*history_, notRunRecord(kind, repository, startedAt, record.finishedAt, error));
    return Outcome{record, error};
}

} // namespace stowlark
