#include "app/model/AppModel.hpp"
#include "app/screens/restore/BrowserModel.hpp"
#include "app/screens/restore/BrowserTexts.hpp"
#include "core/model/Repository.hpp"
#include "core/model/SourceSet.hpp"
#include "core/system/Clock.hpp"
#include "proof/restore/RestoreCoordinator.hpp"

namespace stowlark {

void BrowserModel::restoreSelected(AppModel& model) {
    const auto repository = selectedRepository(model);
    // The open version must be the chosen destination's: while another destination loads,
    // its reference and the version shown would not belong together.
    if (!repository || !open_ || open_->repositoryID != repository->id || isRestoring_) {
        return;
    }
    std::vector<BrowsedItem> chosen;
    for (const auto& item : items_) {
        if (selection_.contains(item.storedPath)) {
            chosen.push_back(item);
        }
    }
    if (chosen.empty()) {
        return;
    }
    std::vector<std::string> backedUpPaths;
    for (const auto& sourceSet : model.state().sourceSets) {
        backedUpPaths.insert(backedUpPaths.end(), sourceSet.paths.begin(), sourceSet.paths.end());
    }
    isRestoring_ = true;
    emit changed();
    work_.run(
        [coordinator = std::make_shared<RestoreCoordinator>(
             model.sharedDriver(), open_->reference, model.environment(),
             std::make_shared<SystemClock>(), model.sharedHistory(), open_->repositoryID),
         snapshot = open_->snapshot, chosen = std::move(chosen),
         backedUpPaths = std::move(backedUpPaths)](std::stop_token stopToken) {
            try {
                const auto report = coordinator->restore(snapshot, chosen, std::nullopt,
                                                         backedUpPaths, true, {}, stopToken);
                return restoredSentence(report.filesRestored, report.destination);
            } catch (...) {
                return shortErrorText(std::current_exception());
            }
        },
        [this](std::string status) {
            restoreStatus_ = std::move(status);
            isRestoring_ = false;
            emit changed();
        });
}

} // namespace stowlark
