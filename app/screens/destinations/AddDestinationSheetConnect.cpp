// AddDestinationSheet: a chosen folder that already holds a backup is connected, not made anew.
#include "app/screens/destinations/AddDestinationSheet.hpp"

#include "app/model/AppModel.hpp"
#include "app/model/BackgroundWork.hpp"
#include "app/screens/kit/FirstFocus.hpp"
#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/screens/recovery/ExistingBackupPasswordPanel.hpp"
#include "app/screens/recovery/ExistingBackupTexts.hpp"
#include "app/screens/recovery/RecoverySheetPanel.hpp"
#include "app/screens/recovery/SheetWorkOutcome.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/system/UserFolders.hpp"
#include "setup/onboarding/ExistingRepositoryConnector.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"

#include <QLineEdit>
#include <QStackedWidget>

namespace stowlark {

namespace {

constexpr int recoveryStep = 1;
constexpr int connectStep = 2;

/// FolderFinding is what Continue learned of the folder: the recovery sheet of a new
/// backup, or nothing when the folder already holds one.
using FolderFinding = std::optional<RecoverySheet>;

} // namespace

bool AddDestinationSheet::isConnectingExisting() const {
    return steps_->currentIndex() == connectStep;
}

void AddDestinationSheet::prepareOrRecognise(int generation) {
    // restic is asked only where the folder's entries show a backup, as the folder step
    // said; a folder it cannot ask about would not take a new backup either.
    work_->run(
        [coordinator = coordinator_, connector = connector_, name = name_->text().toStdString(),
         path = resolvedPath_, ask = pathHoldsBackup_](std::stop_token stopToken) {
            return sheetWorkOutcome([&]() -> FolderFinding {
                const auto backend = RepositoryBackend::localFolder(path);
                if (ask) {
                    auto recognition = connector->recognise(backend, stopToken);
                    if (recognition.holdsRepository) {
                        return std::nullopt;
                    }
                    if (recognition.failure) {
                        throw *recognition.failure;
                    }
                }
                // The coordinator keeps exactly the name and folder it prepared the sheet for.
                return coordinator->prepare(name, backend);
            });
        },
        [this, generation](SheetWorkOutcome<FolderFinding> outcome) {
            if (generation != generation_) {
                return;
            }
            working_ = false;
            if (auto* finding = std::get_if<FolderFinding>(&outcome)) {
                if (*finding) {
                    panel_->setSheet(**finding);
                    steps_->setCurrentIndex(recoveryStep);
                    // The step starts at its password, placed before the busy line that held
                    // the keyboard goes, which would hand it to Cancel.
                    focusFirstControl(panel_);
                    refresh();
                    // Heard after the focus moved, lest the password's own words cut it off.
                    announcer_->announce(header_->accessibleName());
                } else {
                    existing_->clear();
                    steps_->setCurrentIndex(connectStep);
                    existing_->setFocus(Qt::OtherFocusReason);
                }
            } else {
                logFailure(std::get<std::string>(outcome));
                showError(QString::fromStdString(std::get<std::string>(outcome)));
            }
            finishWork();
        });
}

void AddDestinationSheet::connectExisting(int generation) {
    std::vector<std::string> backedUp;
    for (const auto& sourceSet : model_.state().sourceSets) {
        backedUp.insert(backedUp.end(), sourceSet.paths.begin(), sourceSet.paths.end());
    }
    work_->run(
        [connector = connector_, name = name_->text().toStdString(), path = resolvedPath_,
         password = ExistingRepositoryConnector::Password::fromTyped(existing_->typedPassword()),
         backedUp = std::move(backedUp),
         home = UserFolders::home(model_.environment())](std::stop_token stopToken) {
            return sheetWorkOutcome([&] {
                return connector->connect(name, RepositoryBackend::localFolder(path), password,
                                          backedUp, home, stopToken);
            });
        },
        [this, generation](SheetWorkOutcome<Repository> outcome) {
            if (generation != generation_) {
                return;
            }
            working_ = false;
            if (auto* repository = std::get_if<Repository>(&outcome)) {
                connectedExisting(*repository);
            } else {
                // The password stays, selected, so that the user can look at it or type anew.
                const auto sentence = QString::fromStdString(std::get<std::string>(outcome));
                showError(sentence);
                existing_->refused();
                announcer_->announce(sentence);
            }
            finishWork();
        });
}

void AddDestinationSheet::connectedExisting(const Repository& repository) {
    created_ = true;
    // Chosen here as a place to back up into, it is one, even though it held a backup.
    const auto failure = model_.connectedExistingRepository(repository, true);
    if (failure) {
        if (!isVisible()) {
            model_.history().log(LogLevel::error, "destinations", *failure, repository.id);
            return;
        }
        showError(QString::fromStdString(*failure));
        return;
    }
    announceBeneath(this, ExistingBackupTexts::connected(QString::fromStdString(repository.name)));
    accept();
}

} // namespace stowlark
