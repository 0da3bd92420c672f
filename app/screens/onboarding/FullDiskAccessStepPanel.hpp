#pragma once

#include <QWidget>

class QVBoxLayout;

namespace stowlark {

class OnboardingFlow;

/// FullDiskAccessStepPanel is the last step's panel: whether Stowlark reads the protected
/// folders, the way to grant it when it may not, and that the first backup is running.
class FullDiskAccessStepPanel : public QWidget {
    Q_OBJECT
public:
    explicit FullDiskAccessStepPanel(OnboardingFlow& flow, QWidget* parent = nullptr);

private:
    void showStatus();

    OnboardingFlow& flow_;
    QVBoxLayout* status_ = nullptr;
    bool showsGranted_ = false;
};

} // namespace stowlark
