#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace stowlark {

class AppModel;
class BackgroundWork;
class CalloutBox;
class ExistingBackupPasswordPanel;
class ExistingRepositoryConnector;
class FileDialogs;
class KitLabel;
class LiveAnnouncer;
class RecoverySheetPanel;
class RepositoryCreationCoordinator;
class SheetFooter;
struct Repository;
struct RecoverySheet;

/// AddDestinationSheet adds one local-folder destination after first-run setup: a name and a
/// folder, judged as it is typed; then the new password's recovery sheet, confirmed twice;
/// then the destination is created, handed to the model and backed up at once. A folder that
/// already holds a backup is connected instead, with the password from its recovery sheet.
class AddDestinationSheet : public QDialog {
    Q_OBJECT
public:
    /// AddDestinationSheet makes the one creation coordinator of this presentation.
    AddDestinationSheet(AppModel& model, FileDialogs& dialogs, QWidget* parent = nullptr);
    ~AddDestinationSheet() override;

    /// isWorking is true while a recovery sheet is prepared or the destination created.
    bool isWorking() const { return working_; }
    /// errorMessage is the footer's failure sentence; empty when there is none.
    QString errorMessage() const;
    RecoverySheetPanel& recoverySheetPanel() const { return *panel_; }
    ExistingBackupPasswordPanel& existingBackupPanel() const { return *existing_; }
    /// isConnectingExisting is true once the chosen folder turned out to hold a backup.
    bool isConnectingExisting() const;

    /// chooseFolder asks for the folder; it fills an empty name with the folder's name.
    void chooseFolder();
    /// advance is the primary button: look for a backup in the folder and prepare the recovery
    /// sheet, then create; or connect the backup found there.
    void advance();

signals:
    /// workFinished follows the end of each preparation or creation, after its result is
    /// shown or handed to the model.
    void workFinished();

private:
    QWidget* makeHeader();
    QWidget* makeFolderStep();
    QWidget* makeFooter();
    void refresh();
    /// judgePath judges the typed path when it or the backed-up folders changed, or `again`.
    void judgePath(bool again);
    bool canContinue() const;
    void showError(const QString& sentence);
    void created(const Repository& repository);
    /// logFailure writes a failure of this sheet to the Log.
    void logFailure(const std::string& sentence) const;
    void failed(const QString& sentence);
    void finishWork();
    /// prepareOrRecognise prepares the recovery sheet, unless the folder holds a backup.
    void prepareOrRecognise(int generation);
    /// connectExisting tries the typed password on the folder's backup and connects it.
    void connectExisting(int generation);
    void connectedExisting(const Repository& repository);

    AppModel& model_;
    FileDialogs& dialogs_;
    std::shared_ptr<RepositoryCreationCoordinator> coordinator_;
    std::shared_ptr<ExistingRepositoryConnector> connector_;
    bool working_ = false;
    bool created_ = false;
    /// generation_ tells a result of the latest request from one that was overtaken.
    int generation_ = 0;

    KitLabel* title_ = nullptr;
    KitLabel* subtitle_ = nullptr;
    QWidget* header_ = nullptr;
    QStackedWidget* steps_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* path_ = nullptr;
    QWidget* calloutSlot_ = nullptr;
    CalloutBox* callout_ = nullptr;
    QString calloutKey_;
    /// resolvedPath_ is the typed folder as it will be judged and stored; pathUsable_ whether
    /// it may be.
    std::string resolvedPath_;
    std::optional<QString> judgedText_;
    std::vector<std::string> judgedBackedUp_;
    bool pathUsable_ = false;
    /// pathHoldsBackup_: the folder's entries show a restic backup, which Continue offers to
    /// connect.
    bool pathHoldsBackup_ = false;
    RecoverySheetPanel* panel_ = nullptr;
    ExistingBackupPasswordPanel* existing_ = nullptr;
    LiveAnnouncer* announcer_ = nullptr;
    SheetFooter* footer_ = nullptr;
    QPushButton* primary_ = nullptr;
    // Last, so that its threads stop before anything they deliver to goes.
    std::unique_ptr<BackgroundWork> work_;
};

/// presentAddDestinationSheet shows the sheet over the parent's window; the sheet deletes
/// itself once closed, or once a creation under way when it was closed has finished.
void presentAddDestinationSheet(QWidget* parent, AppModel& model);

} // namespace stowlark
