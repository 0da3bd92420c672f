#include "app/model/AppModel.hpp"
#include "app/model/BackgroundWork.hpp"
#include "app/screens/restore/BrowserModel.hpp"
#include "app/screens/restore/BrowserTexts.hpp"
#include "app/screens/restore/SnapshotsViewContent.hpp"
#include "core/model/Repository.hpp"
#include "core/model/SourceSet.hpp"
#include "core/system/Clock.hpp"
#include "proof/restore/RestoreCoordinator.hpp"

#include <QPointer>

namespace stowlark {

/// RestoreRun is one restore under way. It is an object of its own so that it can outlive
/// the browsing model: its thread uses only services it shares, never the model's.
class RestoreRun final : public QObject {
public:
    explicit RestoreRun(QObject* parent) : QObject(parent) {}

    /// finished takes the restore's status line on the GUI thread.
    std::function<void(std::string)> finished;
    // Declared last so that its thread is stopped and joined before finished goes.
    BackgroundWork work{this};
};

void BrowserModel::restoreSelected(AppModel& model) {
    const auto repository = selectedRepository(model);
    // The open version must be the chosen version of the chosen destination: while another
    // version or destination opens, the rows shown are not the ones the picker names.
    if (!repository || !showsChosenVersion() || open_->repositoryID != repository->id ||
        isRestoring_) {
        return;
    }
    auto chosen = selectedRows(*items_, selection_);
    if (chosen.empty()) {
        return;
    }
    // A restore reads the destination itself, which a kept listing cannot stand in for.
    if (auto absent = model.absentDiskSentence(*repository)) {
        restoreStatus_ = std::move(absent);
        emit changed();
        return;
    }
    std::vector<std::string> backedUpPaths;
    for (const auto& sourceSet : model.state().sourceSets) {
        backedUpPaths.insert(backedUpPaths.end(), sourceSet.paths.begin(), sourceSet.paths.end());
    }
    isRestoring_ = true;
    emit changed();
    auto* run = new RestoreRun(this);
    restoreRun_ = run;
    run->finished = [this, model = QPointer<AppModel>(&model)](std::string status) {
        restoreRun_ = nullptr;
        restoreStatus_ = std::move(status);
        isRestoring_ = false;
        emit changed();
        // A restore that met damaged data changes the destination's health at once.
        if (model) {
            model->refresh();
        }
    };
    // The restore is timed by the model's clock, as the checks it is weighed against are.
    run->work.run(
        [coordinator = std::make_shared<RestoreCoordinator>(
             model.sharedDriver(), open_->reference, model.environment(), model.clock(),
             model.sharedHistory(), *repository, model.leftoverLocks()),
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
        [run](std::string status) {
            run->finished(std::move(status));
            run->deleteLater();
        });
}

void BrowserModel::outliveScreen(AppModel& model) {
    if (!restoreRun_) {
        return;
    }
    // Cancelling would leave a half-restored folder that nobody is told about. The
    // coordinator records how the restore went; the history's readers learn of it at once.
    restoreRun_->setParent(&model);
    restoreRun_->finished = [model = &model](const std::string&) { model->refresh(); };
    restoreRun_ = nullptr;
}

} // namespace stowlark
