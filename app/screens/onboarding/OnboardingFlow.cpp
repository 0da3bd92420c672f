#include "app/screens/onboarding/OnboardingFlow.hpp"

#include "app/model/AppModel.hpp"
#include "app/model/FinishingStop.hpp"
#include "app/screens/onboarding/OnboardingTexts.hpp"
#include "app/screens/recovery/CreationFailure.hpp"
#include "app/screens/recovery/RecoverySheetTexts.hpp"
#include "core/exclusions/DefaultExcludeCatalog.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/system/UserFolders.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"

namespace stowlark {

namespace {

struct SheetResult {
    std::optional<RecoverySheet> sheet;
    QString failure;
};

struct CreationResult {
    std::optional<Repository> repository;
    QString failure;
    /// creationRan: the creation itself failed, so its prepared sheet is used up.
    bool creationRan = false;
};

} // namespace

OnboardingFlow::OnboardingFlow(AppModel& model, std::shared_ptr<OnboardingCoordinator> coordinator,
                               QObject* parent)
    : QObject(parent), model_(model), coordinator_(std::move(coordinator)),
      home_(UserFolders::home(model.environment())), sourcePaths_{home_.string()} {}

OnboardingFlow::~OnboardingFlow() = default;

void OnboardingFlow::getStarted() {
    showsWelcome_ = false;
    emit stepChanged();
    emit changed();
}

void OnboardingFlow::setStep(Step step) {
    if (step_ == step) {
        return;
    }
    step_ = step;
    emit stepChanged();
}

void OnboardingFlow::chooseSources(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    sourcePaths_ = paths;
    judged_.reset();
    emit changed();
}

std::vector<CloudStorageDetector::Finding> OnboardingFlow::cloudFindings() const {
    return CloudStorageDetector::inspect(sourcePaths_);
}

void OnboardingFlow::setDestinationName(const std::string& name) {
    destinationName_ = name;
    emit changed();
}

void OnboardingFlow::setDestinationPath(const std::string& path) {
    destinationPath_ = path;
    judged_.reset();
    emit changed();
}

void OnboardingFlow::chooseDestination(const std::string& path) {
    destinationPath_ = path;
    judged_.reset();
    if (destinationName_.empty()) {
        destinationName_ = std::filesystem::path(path).filename().string();
    }
    emit changed();
}

TypedDestinationPath::Judgement OnboardingFlow::destinationJudgement() const {
    if (!judged_) {
        // Setting up only makes a new backup: a folder that holds one cannot take it.
        judged_ = TypedDestinationPath::judge(destinationPath_, sourcePaths_, home_,
                                              DestinationSafety::Purpose::newBackupOnly);
    }
    return *judged_;
}

void OnboardingFlow::setSheetSaved(bool saved) {
    sheetSaved_ = saved;
    emit changed();
}

void OnboardingFlow::setTypedConfirmation(const QString& typed) {
    typedConfirmation_ = typed;
    emit changed();
}

void OnboardingFlow::showFailure(const QString& message) {
    errorMessage_ = message;
    emit changed();
}

void OnboardingFlow::setSavedSheetFiles(std::vector<std::string> files) {
    savedSheetFiles_ = std::move(files);
}

bool OnboardingFlow::canContinue() const {
    switch (step_) {
    case Step::chooseWhatToBackUp:
        return !sourcePaths_.empty();
    case Step::chooseWhere:
        // A blank path is no folder at all, so it cannot go on either.
        return !destinationName_.empty() && destinationJudgement().allowsUse();
    case Step::saveRecoverySheet:
        if (needsNewSheet_) {
            return true;
        }
        return sheet_ && sheetSaved_ &&
               RecoverySheetTexts::confirmationMatches(typedConfirmation_.toStdString());
    case Step::grantFullDiskAccess:
    case Step::done:
        return true;
    }
    return false;
}

QString OnboardingFlow::primaryButtonTitle() const {
    if (step_ == Step::saveRecoverySheet && needsNewSheet_) {
        return OnboardingTexts::newSheetButtonTitle();
    }
    return OnboardingTexts::primaryButtonTitle(step_);
}

void OnboardingFlow::advance() {
    if (!coordinator_ || !isContinueEnabled()) {
        return;
    }
    errorMessage_.reset();
    switch (step_) {
    case Step::chooseWhatToBackUp:
        setStep(coordinator_->chooseSources(sourcePaths_, DefaultExcludeCatalog::ruleSet()));
        break;
    case Step::chooseWhere: {
        // The folder judged is the folder stored.
        const Step next = coordinator_->chooseDestination(
            destinationName_, RepositoryBackend::localFolder(destinationJudgement().path));
        // The next step opens working on its sheet, so that it shows busy from the start.
        prepareRecoverySheet();
        setStep(next);
        break;
    }
    case Step::saveRecoverySheet:
        if (needsNewSheet_) {
            prepareRecoverySheet();
        } else {
            startCreation();
        }
        break;
    case Step::grantFullDiskAccess:
    case Step::done:
        model_.setNeedsOnboarding(false);
        model_.refresh();
        emit finished();
        return;
    }
    emit changed();
}

void OnboardingFlow::prepareRecoverySheet() {
    // A new sheet has a new password: what was ticked and typed for the old one is void.
    sheet_.reset();
    sheetSaved_ = false;
    savedSheetFiles_.clear();
    typedConfirmation_.clear();
    needsNewSheet_ = false;
    isWorking_ = true;
    const auto generation = ++generation_;
    work_.run(
        [coordinator = coordinator_](std::stop_token) {
            try {
                return SheetResult{coordinator->prepareRecoverySheet(), {}};
            } catch (...) {
                return SheetResult{std::nullopt, QString::fromStdString(creationFailureSentence(
                                                     std::current_exception()))};
            }
        },
        [this, generation](SheetResult result) {
            if (generation != generation_) {
                return;
            }
            isWorking_ = false;
            if (result.sheet) {
                sheet_ = std::move(result.sheet);
            } else {
                // Without a sheet nothing could be confirmed: offer to try again.
                errorMessage_ = result.failure;
                logFailure(result.failure);
                needsNewSheet_ = true;
            }
            emit changed();
        });
}

void OnboardingFlow::startCreation() {
    isWorking_ = true;
    const auto generation = ++generation_;
    work_.run(
        // A creation once started ends whole, even when the program quits: stopped halfway it
        // could leave a repository at the destination that no configuration names. Only one
        // still waiting a grace after Quit is stopped, so that Quit's bound holds.
        [coordinator = coordinator_,
         typed = typedConfirmation_.toStdString()](std::stop_token stopToken) {
            const FinishingStop stop(std::move(stopToken));
            try {
                coordinator->markRecoverySheetSaved();
                coordinator->confirmRecoverySheet(typed);
                return CreationResult{coordinator->createRepository(stop.token()), {}, false};
            } catch (const StowlarkError&) {
                return CreationResult{
                    std::nullopt,
                    QString::fromStdString(creationFailureSentence(std::current_exception())),
                    true};
            } catch (const RepositoryCreationCoordinator::CreationError& error) {
                // A folder restic cannot create a backup in is chosen anew in the folder
                // step, as after a creation that failed.
                return CreationResult{
                    std::nullopt,
                    QString::fromStdString(creationFailureSentence(std::current_exception())),
                    error.code() ==
                        RepositoryCreationCoordinator::CreationError::Code::folderTaken};
            } catch (...) {
                return CreationResult{
                    std::nullopt,
                    QString::fromStdString(creationFailureSentence(std::current_exception())),
                    false};
            }
        },
        [this, generation](CreationResult result) {
            if (generation != generation_) {
                return;
            }
            if (result.repository) {
                creationSucceeded(*result.repository);
            } else {
                creationFailed(result.failure, result.creationRan);
            }
        });
}

void OnboardingFlow::creationSucceeded(const Repository& repository) {
    isWorking_ = false;
    setStep(Step::grantFullDiskAccess);
    // The coordinator saved the destination and its source set; a refresh republishes both
    // before the first backup looks for them.
    model_.refresh();
    model_.backUpNow(repository);
    emit changed();
}

void OnboardingFlow::creationFailed(const QString& message, bool creationRan) {
    isWorking_ = false;
    // Once the creation ran, the sheet's password belongs to nothing: a saved copy is void.
    errorMessage_ = creationRan ? QString::fromStdString(RecoverySheetTexts::withVoidSheets(
                                      message.toStdString(), savedSheetFiles_))
                                : message;
    logFailure(*errorMessage_);
    if (creationRan) {
        // The sheet is used up, and the folder is the likeliest cause: back in the folder
        // step the user can change it, and Continue draws a new sheet for what is chosen then.
        sheet_.reset();
        sheetSaved_ = false;
        typedConfirmation_.clear();
        // The folder may have changed since it was judged: the step shows what it holds now.
        judged_.reset();
        setStep(Step::chooseWhere);
    }
    emit changed();
}

void OnboardingFlow::logFailure(const QString& message) const {
    model_.history().log(LogLevel::error, "destinations",
                         creationFailureLogLine(destinationName_, message.toStdString(),
                                                destinationJudgement().path, savedSheetFiles_));
}

} // namespace stowlark
