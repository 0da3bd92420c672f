#pragma once

#include "core/model/Repository.hpp"

#include <QDialog>
#include <memory>

namespace stowlark {

class AppModel;
class BackgroundWork;
class ExistingBackupPasswordPanel;
class ExistingRepositoryConnector;
class LiveAnnouncer;
class SheetFooter;

/// PasswordRepairSheet replaces the saved password of a destination that it no longer opens:
/// the password typed from the recovery sheet is tried on the backup first and saved only
/// when it opens it; a refused one stays in the field, and nothing is saved.
class PasswordRepairSheet : public QDialog {
    Q_OBJECT
public:
    PasswordRepairSheet(AppModel& model, Repository repository, QWidget* parent = nullptr);
    ~PasswordRepairSheet() override;

    ExistingBackupPasswordPanel& panel() const { return *panel_; }
    /// isWorking is true while the password is tried.
    bool isWorking() const { return working_; }
    /// errorMessage is the footer's failure sentence; empty when there is none.
    QString errorMessage() const;

    /// save is the primary button: try the password, and save it once it opens the backup.
    void save();

signals:
    /// workFinished follows the end of each try, after its result is shown.
    void workFinished();

private:
    void refresh();
    void showError(const QString& sentence);

    AppModel& model_;
    const Repository repository_;
    std::shared_ptr<ExistingRepositoryConnector> connector_;
    bool working_ = false;
    ExistingBackupPasswordPanel* panel_ = nullptr;
    SheetFooter* footer_ = nullptr;
    LiveAnnouncer* announcer_ = nullptr;
    // Last, so that its threads stop before anything they deliver to goes.
    std::unique_ptr<BackgroundWork> work_;
};

/// presentPasswordRepairSheet shows the sheet for the destination over the parent's window;
/// the sheet deletes itself once closed and no try is under way.
void presentPasswordRepairSheet(QWidget* parent, AppModel& model, const Repository& repository);

} // namespace stowlark
