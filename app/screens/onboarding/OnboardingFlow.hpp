#pragma once

#include "app/model/BackgroundWork.hpp"
#include "core/exclusions/CloudStorageDetector.hpp"
#include "setup/destinations/TypedDestinationPath.hpp"
#include "setup/onboarding/OnboardingCoordinator.hpp"
#include "setup/password/RecoverySheet.hpp"

#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

class AppModel;

/// OnboardingFlow is the state of one presentation of the first-run sheet and the order of
/// its steps: it drives the onboarding coordinator, runs its slow calls off the GUI thread,
/// and decides what the sheet shows and when its primary button acts.
class OnboardingFlow : public QObject {
    Q_OBJECT

public:
    using Step = OnboardingCoordinator::Step;

    OnboardingFlow(AppModel& model, std::shared_ptr<OnboardingCoordinator> coordinator,
                   QObject* parent = nullptr);
    ~OnboardingFlow() override;

    AppModel& model() const { return model_; }
    /// home is the user's home folder: the first folder offered and how paths are shortened.
    const std::filesystem::path& home() const { return home_; }

    bool showsWelcome() const { return showsWelcome_; }
    /// getStarted leaves the welcome page for the first step.
    void getStarted();

    Step step() const { return step_; }

    const std::vector<std::string>& sourcePaths() const { return sourcePaths_; }
    /// chooseSources replaces the folders with those chosen; choosing none changes nothing.
    void chooseSources(const std::vector<std::string>& paths);
    /// cloudFindings are the chosen folders that a sync service manages; they only inform.
    std::vector<CloudStorageDetector::Finding> cloudFindings() const;

    const std::string& destinationName() const { return destinationName_; }
    void setDestinationName(const std::string& name);
    const std::string& destinationPath() const { return destinationPath_; }
    void setDestinationPath(const std::string& path);
    /// chooseDestination takes a chosen folder, and its name while none has been typed.
    void chooseDestination(const std::string& path);
    /// destinationJudgement is the typed folder as the destination would use it (trimmed,
    /// "~" expanded, a full path or refused) judged against the chosen folders. Judging lists
    /// the folder, so it is done again only when the typed or the chosen folders change.
    TypedDestinationPath::Judgement destinationJudgement() const;

    const std::optional<RecoverySheet>& sheet() const { return sheet_; }
    bool sheetSaved() const { return sheetSaved_; }
    void setSheetSaved(bool saved);
    const QString& typedConfirmation() const { return typedConfirmation_; }
    void setTypedConfirmation(const QString& typed);

    /// isWorking is true while the recovery sheet is prepared or the destination created.
    bool isWorking() const { return isWorking_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    /// showFailure puts a panel's failure in the footer until the next press of the button.
    void showFailure(const QString& message);
    /// setSavedSheetFiles takes the files the sheet shown was saved to: should the creation
    /// fail, its failure names them as void.
    void setSavedSheetFiles(std::vector<std::string> files);
    /// needsNewSheet is true after a failed preparation: the primary button then prepares a
    /// new sheet. A failed creation goes back to the folder step instead, whose Continue draws
    /// the new sheet.
    bool needsNewSheet() const { return needsNewSheet_; }

    /// canContinue is whether the step's conditions for the primary button are met.
    bool canContinue() const;
    /// isContinueEnabled adds that no work is running.
    bool isContinueEnabled() const { return canContinue() && !isWorking_; }
    QString primaryButtonTitle() const;

    /// advance is the primary button.
    void advance();

signals:
    /// changed is emitted after any of the state above changed.
    void changed();
    /// stepChanged is emitted after the page or the step shown changed, before changed.
    void stepChanged();
    /// finished is emitted when "Done" has ended the onboarding.
    void finished();

private:
    void setStep(Step step);
    void prepareRecoverySheet();
    void startCreation();
    void creationSucceeded(const Repository& repository);
    void creationFailed(const QString& message, bool creationRan);
    /// logFailure writes a failure of this setup to the Log.
    void logFailure(const QString& message) const;

    AppModel& model_;
    std::shared_ptr<OnboardingCoordinator> coordinator_;
    std::filesystem::path home_;

    bool showsWelcome_ = true;
    Step step_ = Step::chooseWhatToBackUp;
    std::vector<std::string> sourcePaths_;
    std::string destinationName_;
    std::string destinationPath_;
    mutable std::optional<TypedDestinationPath::Judgement> judged_;
    std::optional<RecoverySheet> sheet_;
    bool sheetSaved_ = false;
    /// savedSheetFiles_ are the files the sheet shown was saved to, each once.
    std::vector<std::string> savedSheetFiles_;
    QString typedConfirmation_;
    bool isWorking_ = false;
    std::optional<QString> errorMessage_;
    bool needsNewSheet_ = false;
    /// generation_ tells a result that arrives late from one that is still wanted.
    std::uint64_t generation_ = 0;
    // Last, so that its threads are joined before the state they deliver to goes; a
    // destination being made is let finish.
    BackgroundWork work_{this, BackgroundWork::finishingStopWait};
};

} // namespace stowlark
