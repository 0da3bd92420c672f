// AppModel: existing backups taken in, and saved passwords mended.
#include "app/model/AppModel.hpp"

#include "core/history/HistoryStore.hpp"
#include "setup/onboarding/ExistingRepositoryConnector.hpp"

namespace stowlark {

std::shared_ptr<ExistingRepositoryConnector> AppModel::existingRepositoryConnector() const {
    return std::make_shared<ExistingRepositoryConnector>(driver_, credentials_, store_);
}

std::optional<std::string> AppModel::connectedExistingRepository(const Repository& repository) {
    auto failure = addRepository(repository);
    // The destination is in the configuration either way; only the folder sets may lack it.
    history_->log(LogLevel::info, "destinations",
                  "Connected the existing backup at " + repository.backend.resticLocation() + ".",
                  repository.id);
    if (failure) {
        refresh();
    }
    return failure;
}

void AppModel::replacedRepositoryPassword(const Repository& repository) {
    history_->log(LogLevel::info, "destinations",
                  "Saved a new password for “" + repository.name +
                      "”: the password from the recovery sheet opens it.",
                  repository.id);
    noteMended(repository.id);
    refresh();
    // What the wrong password stopped goes now, not after the wait.
    runScheduledWork();
}

} // namespace stowlark
