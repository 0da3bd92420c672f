#pragma once

#include "app/screens/restore/BrowserModel.hpp"
#include "core/model/Identifiers.hpp"

#include <QString>
#include <QWidget>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class QBoxLayout;
class QComboBox;
class QItemSelection;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QStackedLayout;
class QTreeView;

namespace stowlark {

class AppModel;
class BrowsedItemsModel;
class EmptyStateView;
class FileList;
class KitLabel;
class LiveAnnouncer;
class PartTurns;

/// SnapshotsView is the "Restore" section: pick a destination and a version, browse or search
/// its files, select rows and restore them into a new folder. It draws everything from its
/// browsing model, made with the screen and dropped with it (a restore under way runs on),
/// and from the application model's destinations; every action is one of the browsing
/// model's operations. Its versions are listed again when a backup into the destination shown
/// ends and when the user asks for a refresh.
class SnapshotsView final : public QWidget {
    Q_OBJECT
public:
    /// SnapshotsView starts loading the first destination's versions at once. The
    /// application model must outlive it.
    explicit SnapshotsView(AppModel& model, QWidget* parent = nullptr);
    ~SnapshotsView() override;

    /// browser is the screen's browsing model.
    BrowserModel& browser() const { return *browser_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeContent();
    QWidget* makeHeader();
    /// makeBody adds the stack of list, progress and error to the content's column.
    void makeBody(QBoxLayout* column);
    QWidget* makeFooter();
    /// load is the loading task, keyed by the destination chosen: it runs on building, on
    /// each change of that choice and whenever the screen switches between its two forms;
    /// asker says whether the user's own step started it.
    void load(BrowserModel::Asker asker);
    void chooseDestination(int index);
    /// fitSizeColumn makes the size column as wide as a size in the caption font.
    void fitSizeColumn();
    /// showModelState shows the form and the destinations; a switch of form loads again
    /// when asked to.
    void showModelState(bool loadOnSwitch);
    /// followBackups lists the versions again when a backup into the destination shown ends.
    void followBackups();
    void showBrowserState();
    /// showArrival follows a listing that has just arrived: a step back puts the focus in the
    /// list, on the row it left or the row holding it, and a folder with nothing in it says so.
    void showArrival();
    /// placeLeft is the stored path of the list's current row, else of the folder shown, else
    /// empty: where a step back leaves from.
    std::string placeLeft() const;
    void showDestinations();
    void showVersions();
    /// showItems hands a new listing to the list, which shows a long one over several turns
    /// (rowTurns_), and selects the rows the browsing model's selection names.
    void showItems();
    void showSelection();
    /// showRowsComplete follows the turn that put a long listing's last rows in the list.
    void showRowsComplete();
    void showBody();
    void showFooter();
    /// openRow opens the row's folder, if it is one; a double click first puts back the
    /// selection its first click replaced.
    bool openRow(const QModelIndex& index, bool byDoubleClick);
    /// tellConfirmedVersion says which version the list shows, once a picker's Return asked
    /// and no listing is being read.
    void tellConfirmedVersion();
    void copySelectionToBrowser(const QItemSelection& selected, const QItemSelection& deselected);

    AppModel& model_;
    BrowserModel* browser_ = nullptr;
    BrowsedItemsModel* rows_ = nullptr;
    QStackedLayout* forms_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QComboBox* destinationPicker_ = nullptr;
    /// destinationIDs_ and versionIDs_ are the tags of the pickers' rows, in their order.
    std::vector<RepositoryID> destinationIDs_;
    std::vector<std::string> versionIDs_;
    QComboBox* versionPicker_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QStackedLayout* body_ = nullptr;
    QWidget* progress_ = nullptr;
    EmptyStateView* errorView_ = nullptr;
    QString errorShown_;
    FileList* list_ = nullptr;
    /// rowTurns_ adds a long listing's rows to the list a slice a turn.
    PartTurns* rowTurns_ = nullptr;
    /// arrivalPending_ is set while a listing that has arrived waits for its rows to be in the
    /// list before it is followed (showArrival).
    bool arrivalPending_ = false;
    QPushButton* backButton_ = nullptr;
    KitLabel* trailLabel_ = nullptr;
    KitLabel* statusLabel_ = nullptr;
    LiveAnnouncer* announcer_ = nullptr;
    bool wasRestoring_ = false;
    QPushButton* restoreButton_ = nullptr;
    /// copyingSelection is set while the list's selection is being made from the model's, so
    /// that it is not written back.
    bool copyingSelection_ = false;
    /// selectionBeforePress_ is the selection before the latest press in the list.
    std::optional<std::set<std::string>> selectionBeforePress_;
    /// confirmingVersion_ is set by Return on a picker until the version shown is told.
    bool confirmingVersion_ = false;
    /// returnTo_ is the stored path of the row a step back left (empty when none was known),
    /// until the listing it returns to arrives.
    std::optional<std::string> returnTo_;
    /// backingUp_ are the destinations that were backing up at the model's last change.
    std::unordered_set<RepositoryID> backingUp_;
};

} // namespace stowlark
