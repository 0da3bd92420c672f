#pragma once

#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace stowlark {

class FileDialogs;
class OnboardingFlow;

/// SourcesPanel is the first step's panel: the folders to protect, a button that chooses
/// others, and a notice for each folder that a sync service manages.
class SourcesPanel : public QWidget {
    Q_OBJECT
public:
    SourcesPanel(OnboardingFlow& flow, FileDialogs& dialogs, QWidget* parent = nullptr);

    QPushButton* chooseButton() const { return choose_; }
    /// chooseSources runs the folder chooser and replaces the folders with those chosen.
    void chooseSources();

private:
    void showFolders();

    OnboardingFlow& flow_;
    FileDialogs& dialogs_;
    QVBoxLayout* rows_ = nullptr;
    QVBoxLayout* callouts_ = nullptr;
    QPushButton* choose_ = nullptr;
};

} // namespace stowlark
