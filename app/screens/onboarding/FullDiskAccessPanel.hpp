#pragma once

#include <QWidget>
#include <filesystem>

class QPushButton;

namespace stowlark {

class AppModel;
class CalloutBox;

/// FullDiskAccessPanel is the notice shown while Stowlark may lack access to your files: what will
/// be missing from the backup, how to grant the permission, a button that opens the desktop's
/// permissions program where one is installed, and a button that checks again.
class FullDiskAccessPanel : public QWidget {
    Q_OBJECT
public:
    /// ReturnKey says whether Return opens the permissions program: not where another
    /// default button is on screen.
    enum class ReturnKey { opensSettings, leftAlone };

    FullDiskAccessPanel(AppModel& model, std::filesystem::path home,
                        ReturnKey returnKey = ReturnKey::opensSettings, QWidget* parent = nullptr);

    CalloutBox* callout() const { return callout_; }
    /// openSettingsButton opens the permissions program; null where none is installed.
    QPushButton* openSettingsButton() const { return openSettings_; }
    QPushButton* checkAgainButton() const { return checkAgain_; }

    /// reload asks again which protected folders cannot be read.
    void reload();

private:
    AppModel& model_;
    std::filesystem::path home_;
    CalloutBox* callout_ = nullptr;
    QPushButton* openSettings_ = nullptr;
    QPushButton* checkAgain_ = nullptr;
};

} // namespace stowlark
