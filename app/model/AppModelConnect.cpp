// AppModel: existing backups taken in, and saved passwords mended.
#include "app/model/AppModel.hpp"

#include "core/history/HistoryStore.hpp"
#include "setup/onboarding/ExistingRepositoryConnector.hpp"
#include "setup/onboarding/IdentifierMending.hpp"

#include <utility>

namespace stowlark {

void AppModel::mendIdentifiers() {
    const auto mending = std::make_shared<IdentifierMending>(store_, credentials_, history_);
    try {
        placingPasswords_ = mending->mend();
    } catch (const std::exception& error) {
        history_->log(LogLevel::error, "destinations",
                      std::string("The destinations could not each be given an identifier of "
                                  "their own: ") +
                          error.what());
    }
    // Trying a password runs restic, so it happens beside the first window.
    work_.run(
        [mending, connector = existingRepositoryConnector()](std::stop_token stopToken) {
            return mending->placeLeftoverPassword(*connector, stopToken);
        },
        [this](std::vector<RepositoryID> missing) {
            // Nothing starts there until a password is entered; the refresh publishes the
            // cards' offer to enter it and the health that tells of it as one change.
            if (!missing.empty()) {
                passwordMissing_.insert(missing.begin(), missing.end());
                refresh();
            }
            if (std::exchange(placingPasswords_, false)) {
                runScheduledWork();
            }
        });
}

std::shared_ptr<ExistingRepositoryConnector> AppModel::existingRepositoryConnector() const {
    return std::make_shared<ExistingRepositoryConnector>(driver_, credentials_, store_,
                                                         options_.removableDisks);
}

std::optional<std::string> AppModel::connectedExistingRepository(const Repository& repository,
                                                                 bool backUpInto) {
    auto failure = addRepository(repository, backUpInto);
    // The destination is in the configuration either way; only the folder sets may lack it.
    history_->log(LogLevel::info, "destinations",
                  "Connected the existing backup “" + repository.name + "”.", repository.id);
    if (failure) {
        refresh();
    }
    return failure;
}

void AppModel::replacedRepositoryPassword(const Repository& repository) {
    passwordMissing_.erase(repository.id);
    history_->log(LogLevel::info, "destinations",
                  "Saved a new password for “" + repository.name +
                      "”: the password from the recovery sheet opens it.",
                  repository.id);
    noteMended(repository.id, Mender::passwordEntered);
    refresh();
    // What the wrong password stopped goes now, not after the wait.
    runScheduledWork();
}

} // namespace stowlark
