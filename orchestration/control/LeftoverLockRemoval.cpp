/*
 * Clears a lock that a stopped run of this computer left on a repository, so that a refused run
 * may be tried again. It acts only when the error is RepositoryLocked and the detector judges the
 * lock AbandonedByThisMac. It then runs the driver's unlock without removeAll and logs one warning
 * naming the repository and, when known, the process. Any exception from those steps turns into
 * false.
 */
#include "orchestration/control/LeftoverLockRemoval.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/model/Repository.hpp"
#include "core/model/StowlarkError.hpp"
#include "engine/driver/ResticDriver.hpp"

#include <fmt/format.h>

namespace stowlark {

LeftoverLockRemoval::LeftoverLockRemoval(std::shared_ptr<ResticDriver> driver,
                                         std::shared_ptr<HistoryStore> history,
                                         StaleLockDetector detector)
    : driver_(std::move(driver)), history_(std::move(history)), detector_(std::move(detector)) {}

bool LeftoverLockRemoval::removeIfAbandoned(const StowlarkError& error,
                                            const Repository& repository,
                                            const ResticRepositoryReference& reference,
                                            std::string_view category,
                                            std::stop_token stopToken) const noexcept {
    const auto* locked = error.getIf<StowlarkError::RepositoryLocked>();
    // A stop that is already requested ends the call before the detector or unlock runs, so a
    // stopped run removes nothing.
    if (locked == nullptr || stopToken.stop_requested()) {
        return false;
    }
    const auto assessment = detector_.assess(locked->info);
    const auto* abandoned = assessment.get_if<StaleLockDetector::Assessment::AbandonedByThisMac>();
    if (abandoned == nullptr) {
        return false;
    }
    try {
        // Without removeAll restic removes only the locks it judges stale itself: this
        // computer's locks whose process is gone, and locks older than half an hour.
        driver_->unlock(reference, false, stopToken);
        // The warning is written only after unlock has returned, so a failed unlock leaves no log
        // line.
        history_->log(LogLevel::warning, category,
                      fmt::format("Removed the lock that a stopped run of this computer{} left on "
                                  "“{}”.",
                                  abandoned->processID
                                      ? fmt::format(" (process {})", *abandoned->processID)
                                      : std::string(),
                                  repository.name),
                      repository.id);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace stowlark
