#include "app/model/LockRefusal.hpp"

#include "core/model/StowlarkError.hpp"

namespace stowlark {

std::optional<std::string> lockRefusal(const HealthInputs& inputs) {
    const RunRecord* newest = nullptr;
    for (const auto* run :
         {&inputs.lastBackupFailure, &inputs.lastCheckNotRun, &inputs.lastLockedRestore}) {
        if (*run && (*run)->outcome == RunOutcome::failed &&
            (newest == nullptr || (*run)->finishedAt > newest->finishedAt)) {
            newest = &**run;
        }
    }
    if (newest == nullptr || !newest->errorCode) {
        return std::nullopt;
    }
    // Only a lock the refusal told as left behind is offered for removal: a busy one's
    // sentence says to wait, and one lock has one fix.
    const auto error =
        StowlarkError::ofStoredCode(*newest->errorCode, newest->errorSentence().value_or(""));
    if (!error || !error->is<StowlarkError::RepositoryLocked>() || error->isTransient()) {
        return std::nullopt;
    }
    return newest->id;
}

} // namespace stowlark
