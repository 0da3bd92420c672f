#pragma once

#include <QWidget>
#include <filesystem>

class QPushButton;

namespace stowlark {

class AppModel;
class CalloutBox;

/// FullDiskAccessPanel is the notice shown while Stowlark may lack access to your files: what will
/// be missing from the backup, how to grant the permission, and a button that checks again.
/// Linux has no settings page for the permission, so there is nothing to open from here.
class FullDiskAccessPanel : public QWidget {
    Q_OBJECT
public:
    FullDiskAccessPanel(AppModel& model, std::filesystem::path home, QWidget* parent = nullptr);

    CalloutBox* callout() const { return callout_; }
    QPushButton* checkAgainButton() const { return checkAgain_; }

    /// reload asks again which protected folders cannot be read.
    void reload();

private:
    AppModel& model_;
    std::filesystem::path home_;
    CalloutBox* callout_ = nullptr;
    QPushButton* checkAgain_ = nullptr;
};

} // namespace stowlark
