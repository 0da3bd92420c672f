#pragma once

#include <QWidget>
#include <memory>

class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace stowlark {

class AppModel;
class BusyIndicator;
class FolderChooser;
class KitLabel;
class OnboardingCoordinator;
class OnboardingFlow;
class OnboardingWelcome;
class ProgressDots;
class RecoverySheetPlaceholder;

/// OnboardingView is the first-run sheet's content: the welcome page, then each step as a
/// header, its panel and a footer with the one button that moves on.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    /// OnboardingView drives the coordinator for this presentation; the chooser answers the
    /// panels' folder choosers.
    OnboardingView(AppModel& model, std::shared_ptr<OnboardingCoordinator> coordinator,
                   std::unique_ptr<FolderChooser> chooser, QWidget* parent = nullptr);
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeSteps();
    void showStep();
    void showState();
    QWidget* makePanel();

    std::unique_ptr<FolderChooser> chooser_;
    OnboardingFlow* flow_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    OnboardingWelcome* welcome_ = nullptr;
    QWidget* header_ = nullptr;
    ProgressDots* dots_ = nullptr;
    KitLabel* title_ = nullptr;
    KitLabel* explanation_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* panel_ = nullptr;
    RecoverySheetPlaceholder* recoveryPanel_ = nullptr;
    KitLabel* error_ = nullptr;
    BusyIndicator* busy_ = nullptr;
    QPushButton* primary_ = nullptr;
};

} // namespace stowlark
