#include "proof/verification/VerificationService.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/model/Uuid.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "orchestration/control/BackupQueue.hpp"

#include <chrono>
#include <exception>
#include <string_view>

namespace stowlark {

namespace {

// asStowlarkError is the failure as the error type; anything else (a file-system error, a
// cancellation) becomes resticFailed with its own description.
StowlarkError asStowlarkError(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const StowlarkError& error) {
        return error;
    } catch (const std::exception& error) {
        return StowlarkError::resticFailed(-1, error.what());
    } catch (...) {
        return StowlarkError::resticFailed(-1, "unknown error");
    }
}

// writeQuietly writes one history row; a failed write changes no check's outcome.
template <typename Row> void writeQuietly(HistoryStore& history, const Row& row) {
    try {
        history.record(row);
    } catch (...) {
        // Best effort by design: the record is still returned to the caller.
    }
}

} // namespace

VerificationService::VerificationService(std::shared_ptr<ResticDriver> driver,
                                         std::shared_ptr<const RepositoryResolver> resolver,
                                         std::shared_ptr<HistoryStore> history,
                                         std::shared_ptr<BackupQueue> queue,
                                         std::shared_ptr<const ClockProviding> clock,
                                         std::shared_ptr<const NetworkStateProviding> network)
    : driver_(std::move(driver)), resolver_(std::move(resolver)), history_(std::move(history)),
      queue_(std::move(queue)), clock_(std::move(clock)), network_(std::move(network)) {}

VerificationRecord VerificationService::runStructureCheck(const Repository& repository,
                                                          std::stop_token stopToken) {
    return runCheck(RunKind::structureCheck, repository, std::nullopt, Policy{}, stopToken);
}

VerificationRecord VerificationService::runDataCheck(const Repository& repository,
                                                     const Policy& policy,
                                                     std::stop_token stopToken) {
    return runCheck(RunKind::dataCheck, repository, policy.readDataSubset(), policy, stopToken);
}

VerificationRecord VerificationService::runCheck(RunKind kind, const Repository& repository,
                                                 const std::optional<std::string>& readDataSubset,
                                                 const Policy& policy, std::stop_token stopToken) {
    const Date startedAt = clock_->now();
    ResticRepositoryReference reference;
    try {
        reference = resolver_->reference(repository);
    } catch (...) {
        return recordFailure(kind, repository, readDataSubset, startedAt, std::current_exception());
    }
    // The limit travels with this run alone: the driver is shared by every service, and a
    // limit left on it would slow every later backup, restore and check.
    const std::optional<std::int64_t> downloadLimit =
        kind == RunKind::dataCheck ? policy.downloadLimitKiBps : std::nullopt;

    BackupQueue::Turn turn(*queue_, repository.id, std::string(displayName(kind)));
    CheckResult result;
    try {
        if (stopToken.stop_requested()) {
            throw StowlarkError::canceled();
        }
        result = driver_->check(reference, readDataSubset, false, {}, stopToken, downloadLimit);
    } catch (...) {
        turn.release();
        return recordFailure(kind, repository, readDataSubset, startedAt, std::current_exception());
    }
    const VerificationRecord record(Uuid::random().uuidString(), repository.id.description(), kind,
                                    startedAt, clock_->now(), result.errorCount, result.brokenPacks,
                                    readDataSubset, result.isClean());
    turn.release();
    writeQuietly(*history_, record);
    return record;
}

VerificationRecord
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
    const std::string message = std::string(rawValue(kind)) +
                                " failed: " + std::string(error.code()) + " — " +
                                error.plainEnglishMessage();
    writeQuietly(*history_,
                 LogEntry(Uuid::random().uuidString(), std::chrono::system_clock::now(),
                          LogLevel::error, "verification", message, repository.id.description()));
    writeQuietly(*history_, record);
    return record;
}

} // namespace stowlark
