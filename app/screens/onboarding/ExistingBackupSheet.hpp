#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;

namespace stowlark {

class AppModel;
class BackgroundWork;
class ExistingBackupPasswordPanel;
class ExistingRepositoryConnector;
class FileDialogs;
class LiveAnnouncer;
class SheetFooter;
struct Repository;

/// ExistingBackupSheet is first run's other way in, on a computer that replaces one: the
/// folder or disk that holds a backup, the password from its recovery sheet, and whether this
/// computer backs up into it too (each computer's versions stay apart by its name). The
/// backup is connected only once restic opened it with the password.
class ExistingBackupSheet : public QDialog {
    Q_OBJECT
public:
    /// ExistingBackupSheet calls onConnected once the backup is connected and the sheet
    /// accepted, so that the host can show what the backup holds.
    ExistingBackupSheet(AppModel& model, FileDialogs& dialogs, std::function<void()> onConnected,
                        QWidget* parent = nullptr);
    ~ExistingBackupSheet() override;

    ExistingBackupPasswordPanel& panel() const { return *panel_; }
    /// isWorking is true while the password is tried.
    bool isWorking() const { return working_; }
    /// errorMessage is the footer's failure sentence; empty when there is none.
    QString errorMessage() const;

    /// chooseFolder asks for the folder that holds the backup.
    void chooseFolder();
    /// connectBackup is the primary button.
    void connectBackup();

signals:
    /// workFinished follows the end of each try, after its result is shown.
    void workFinished();

private:
    void refresh();
    void showError(const QString& sentence);
    void connected(const Repository& repository, bool backUpHere);

    AppModel& model_;
    FileDialogs& dialogs_;
    std::function<void()> onConnected_;
    std::shared_ptr<ExistingRepositoryConnector> connector_;
    bool working_ = false;
    QLineEdit* path_ = nullptr;
    ExistingBackupPasswordPanel* panel_ = nullptr;
    QCheckBox* backUpHere_ = nullptr;
    SheetFooter* footer_ = nullptr;
    LiveAnnouncer* announcer_ = nullptr;
    // Last, so that its threads stop before anything they deliver to goes.
    std::unique_ptr<BackgroundWork> work_;
};

/// presentExistingBackupSheet shows the sheet over the parent's window and returns it; it
/// deletes itself once closed and no try is under way.
ExistingBackupSheet* presentExistingBackupSheet(QWidget* parent, AppModel& model,
                                                std::function<void()> onConnected);

} // namespace stowlark
