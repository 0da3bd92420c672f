#pragma once

#include <QWidget>
#include <memory>

class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace stowlark {

class AppModel;
class BusyIndicator;
class FileDialogs;
class KitLabel;
class LiveAnnouncer;
class OnboardingCoordinator;
class OnboardingFlow;
class OnboardingWelcome;
class ProgressDots;
class RecoverySheetPanel;

/// OnboardingView is the first-run sheet's content: the welcome page, then each step as a
/// header, its panel and a footer with the one button that moves on.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    /// OnboardingView drives the coordinator for this presentation; the dialogs answer the
    /// panels' folder and save dialogs.
    OnboardingView(AppModel& model, std::shared_ptr<OnboardingCoordinator> coordinator,
                   FileDialogs& dialogs, QWidget* parent = nullptr);
    ~OnboardingView() override;

    OnboardingFlow& flow() const { return *flow_; }
    OnboardingWelcome* welcome() const { return welcome_; }
    QWidget* header() const { return header_; }
    ProgressDots* dots() const { return dots_; }
    /// panel is the step's panel.
    QWidget* panel() const { return panel_; }
    KitLabel* errorLabel() const { return error_; }
    BusyIndicator* busyIndicator() const { return busy_; }
    QPushButton* primaryButton() const { return primary_; }
    /// announcer tells a screen reader each step's header as the step shows.
    LiveAnnouncer* announcer() const { return announcer_; }

signals:
    /// restoreFromExistingBackupRequested: the user would rather restore from a backup made
    /// on another computer than set up a new one; the host takes it from here.
    void restoreFromExistingBackupRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeSteps();
    void showStep();
    /// showHeader shows the step's title and explanation; the last step's title follows
    /// whether access to the user's files still needs granting.
    void showHeader();
    void showState();
    /// tellHeader tells the step's heading, once the focus is where the step starts.
    void tellHeader();
    QWidget* makePanel();

    FileDialogs& dialogs_;
    OnboardingFlow* flow_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    OnboardingWelcome* welcome_ = nullptr;
    QWidget* header_ = nullptr;
    ProgressDots* dots_ = nullptr;
    KitLabel* title_ = nullptr;
    KitLabel* explanation_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* panel_ = nullptr;
    RecoverySheetPanel* recoveryPanel_ = nullptr;
    /// firstFocusPending_: the step showed no control yet (its content is still being made),
    /// so its first control takes the focus once it shows.
    bool firstFocusPending_ = false;
    /// headerPending_: the step is told once the focus is in it, and it was not yet.
    bool headerPending_ = false;
    KitLabel* error_ = nullptr;
    BusyIndicator* busy_ = nullptr;
    QPushButton* primary_ = nullptr;
    LiveAnnouncer* announcer_ = nullptr;
};

} // namespace stowlark
