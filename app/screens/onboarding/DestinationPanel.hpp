#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace stowlark {

class CalloutBox;
class FileDialogs;
class LiveAnnouncer;
class OnboardingFlow;

/// DestinationPanel is the second step's panel: the first destination's name and folder,
/// with the folder judged as it is typed or chosen.
class DestinationPanel : public QWidget {
    Q_OBJECT
public:
    DestinationPanel(OnboardingFlow& flow, FileDialogs& dialogs, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QLineEdit* pathField() const { return path_; }
    QPushButton* chooseButton() const { return choose_; }
    /// verdictCallout is the notice on the folder, or null while there is none.
    CalloutBox* verdictCallout() const { return callout_; }

    /// chooseDestination runs the folder chooser and takes the folder chosen.
    void chooseDestination();

private:
    void showVerdict();

    OnboardingFlow& flow_;
    FileDialogs& dialogs_;
    QLineEdit* name_ = nullptr;
    QLineEdit* path_ = nullptr;
    QPushButton* choose_ = nullptr;
    QVBoxLayout* verdict_ = nullptr;
    CalloutBox* callout_ = nullptr;
    LiveAnnouncer* announcer_ = nullptr;
};

} // namespace stowlark
