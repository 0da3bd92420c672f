#include "app/model/LockRefusal.hpp"

#include "core/model/StowlarkError.hpp"

namespace stowlark {

std::optional<std::string> lockRefusal(const HealthInputs& inputs) {
    const RunRecord* newest = nullptr;
    for (const auto* run : {&inputs.lastBackupFailure, &inputs.lastCheckNotRun}) {
        if (*run && (*run)->outcome == RunOutcome::failed &&
            (newest == nullptr || (*run)->finishedAt > newest->finishedAt)) {
            newest = &**run;
        }
    }
    const auto locked = StowlarkError::repositoryLocked({}).code();
    if (newest == nullptr || newest->errorCode != locked) {
        return std::nullopt;
    }
    return newest->id;
}

} // namespace stowlark
