#include "app/screens/restore/SnapshotsView.hpp"

#include "app/model/AppModel.hpp"
#include "app/screens/kit/BusyIndicator.hpp"
#include "app/screens/kit/Divider.hpp"
#include "app/screens/kit/ElidedPicker.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/FocusPlace.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/screens/kit/Palette.hpp"
#include "app/screens/kit/PartTurns.hpp"
#include "app/screens/kit/SectionAccessibility.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/kit/TextStyle.hpp"
#include "app/screens/kit/ToolbarPage.hpp"
#include "app/screens/restore/BrowsedItemsModel.hpp"
#include "app/screens/restore/BrowserModel.hpp"
#include "app/screens/restore/FileList.hpp"
#include "app/screens/restore/SnapshotsViewContent.hpp"
#include "core/model/Repository.hpp"
#include "core/system/Hostname.hpp"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

namespace stowlark {

namespace {

constexpr int padding = 12;
constexpr int headerSpacing = 12;
constexpr int destinationPickerWidth = 220;
constexpr int versionPickerWidth = 260;
constexpr int searchFieldWidth = 240;

/// rowTurnGap is half a frame: a slice of rows with its layout and paint takes a few
/// milliseconds, and the other half of each frame is left to input, the timers that fell due
/// meanwhile (an animation's, a progress report's) and their paint.
constexpr std::chrono::milliseconds rowTurnGap{8};

/// emptyFolderSentence is told when a folder opens with nothing in it, which the list alone
/// would leave silent.
const char* const emptyFolderSentence = "This folder is empty.";

/// titledPicker is a picker with its title before it, at most the given width in all.
QWidget* titledPicker(const QString& title, QComboBox* picker, int maximumWidth) {
    auto* box = new QWidget;
    box->setMaximumWidth(maximumWidth);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title);
    label->setBuddy(picker);
    row->addWidget(label);
    row->addWidget(picker, 1);
    // As wide as its longest row, up to the box's width.
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return box;
}

/// sameRows is whether a picker already shows these row texts, in this order.
bool sameRows(const QComboBox& picker, const QStringList& texts) {
    if (picker.count() != texts.size()) {
        return false;
    }
    for (int row = 0; row < picker.count(); ++row) {
        if (picker.itemText(row) != texts[row]) {
            return false;
        }
    }
    return true;
}

/// showRows makes the picker show the rows with the one at `current` chosen, or none.
void showRows(QComboBox& picker, const QStringList& texts, int current) {
    const QSignalBlocker blocker(picker);
    if (!sameRows(picker, texts)) {
        picker.clear();
        picker.addItems(texts);
    }
    picker.setCurrentIndex(current);
}

/// SearchField is the search text field: Return searches and goes no further.
class SearchField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        QLineEdit::keyPressEvent(event);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
        }
    }
};

/// liesIn is whether the stored path lies inside the folder's stored path.
bool liesIn(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.size() <= folder.size() || !path.starts_with(folder)) {
        return false;
    }
    return folder.back() == '/' || path[folder.size()] == '/';
}

/// oneLine is a text of data shown on one line: its line breaks read as spaces.
QString oneLine(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
}

} // namespace

SnapshotsView::SnapshotsView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), browser_(new BrowserModel(this)),
      rows_(new BrowsedItemsModel(this)) {
    setObjectName(QStringLiteral("snapshots"));
    setWindowTitle(QStringLiteral("Restore"));
    // The screen and its content are ancestors of the file list, read through at every row.
    tellAsSection(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageTitleBar(windowTitle()));
    // The stacks are layouts, not widgets: each widget between the list and the window is
    // one more ancestor a screen reader reads through at every row it tells.
    forms_ = new QStackedLayout;
    column->addLayout(forms_, 1);
    emptyState_ = new EmptyStateView(QStringLiteral("clock.arrow.circlepath"),
                                     QStringLiteral("Nothing to restore yet"),
                                     QStringLiteral("Once a backup has run, every version of "
                                                    "your files is here."));
    emptyState_->setObjectName(QStringLiteral("snapshots.empty"));
    forms_->addWidget(emptyState_);
    content_ = makeContent();
    forms_->addWidget(content_);
    rows_->setAppearance(palette(), font());
    connect(browser_, &BrowserModel::changed, this, &SnapshotsView::showBrowserState);
    connect(&model_, &AppModel::stateChanged, this, [this] {
        showModelState(true);
        followBackups();
    });
    connect(&model_, &AppModel::refreshRequested, this,
            [this] { browser_->reloadSnapshots(model_); });
    backingUp_ = model_.state().runningRepositories;
    showModelState(false);
    showBrowserState();
    // Opening the section is the user's own request.
    load(BrowserModel::Asker::user);
}

SnapshotsView::~SnapshotsView() {
    browser_->outliveScreen(model_);
}

QWidget* SnapshotsView::makeContent() {
    auto* content = new QWidget;
    tellAsSection(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(new Divider);
    makeBody(column);
    column->addWidget(new Divider);
    column->addWidget(makeFooter());
    return content;
}

QWidget* SnapshotsView::makeHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(headerSpacing);

    destinationPicker_ = new ElidedPicker;
    destinationPicker_->setObjectName(QStringLiteral("snapshots.destination"));
    markAsPicker(destinationPicker_, QStringLiteral("Destination to restore from"));
    // Chosen by the user only: a picker filled or set by the screen must not load anything.
    connect(destinationPicker_, &QComboBox::activated, this, &SnapshotsView::chooseDestination);
    row->addWidget(
        titledPicker(QStringLiteral("Destination"), destinationPicker_, destinationPickerWidth));

    versionPicker_ = new ElidedPicker;
    versionPicker_->setObjectName(QStringLiteral("snapshots.version"));
    markAsPicker(versionPicker_, QStringLiteral("Version to restore from"));
    connect(versionPicker_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < versionIDs_.size()) {
            // The version chosen is opened at once, so that the listing and the restore
            // always take the version the picker shows.
            returnTo_.reset();
            browser_->chooseSnapshot(versionIDs_[static_cast<std::size_t>(index)], model_);
        }
    });
    row->addWidget(titledPicker(QStringLiteral("Version"), versionPicker_, versionPickerWidth));

    searchField_ = new SearchField;
    searchField_->setObjectName(QStringLiteral("snapshots.search"));
    searchField_->setPlaceholderText(QStringLiteral("Search"));
    searchField_->setAccessibleName(QStringLiteral("Search this backup"));
    searchField_->setMaximumWidth(searchFieldWidth);
    connect(searchField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { browser_->setQuery(text.toStdString()); });
    connect(searchField_, &QLineEdit::returnPressed, this, [this] {
        returnTo_.reset();
        browser_->search();
    });
    row->addWidget(searchField_, 1);
    row->addStretch();
    return header;
}

void SnapshotsView::makeBody(QBoxLayout* column) {
    body_ = new QStackedLayout;
    body_->setObjectName(QStringLiteral("snapshots.body"));
    column->addLayout(body_, 1);

    progress_ = new QWidget;
    progress_->setObjectName(QStringLiteral("snapshots.progress"));
    progress_->setAccessibleName(QStringLiteral("Reading the backup…"));
    auto* centred = new QVBoxLayout(progress_);
    centred->addStretch();
    centred->addWidget(new BusyIndicator, 0, Qt::AlignHCenter);
    auto* reading = new KitLabel(QStringLiteral("Reading the backup…"), TextStyle::body, {},
                                 Foreground::secondary);
    centred->addWidget(reading, 0, Qt::AlignHCenter);
    centred->addStretch();
    body_->addWidget(progress_);

    auto* list = new FileList;
    list->openOnReturn = [this](const QModelIndex& index) { return openRow(index, false); };
    list->beforePress = [this] { selectionBeforePress_ = browser_->selection(); };
    list->tell = [this](const QString& sentence) { announcer_->announce(sentence); };
    list->rowsComplete = [this] { return rows_->showsAllRows(); };
    list_ = list;
    // One part shown piece by piece: each turn adds a slice of rows, and its layout and paint
    // come before the next.
    rowTurns_ = new PartTurns({{{}, [this](std::size_t) { return rows_->showMoreRows(); }}},
                              rowTurnGap, this);
    connect(rowTurns_, &PartTurns::everyPartShown, this, &SnapshotsView::showRowsComplete);
    list_->setObjectName(QStringLiteral("snapshots.list"));
    list_->setAccessibleName(QStringLiteral("Files in this backup"));
    list_->setModel(rows_);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderHidden(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setTextElideMode(Qt::ElideMiddle);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(BrowsedItemsModel::nameColumn, QHeaderView::Stretch);
    // A fixed width: sizing the column to its contents would format the sizes of a
    // thousand rows on the GUI thread each time a large folder arrives.
    list_->header()->setSectionResizeMode(BrowsedItemsModel::sizeColumn, QHeaderView::Fixed);
    fitSizeColumn();
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SnapshotsView::copySelectionToBrowser);
    connect(list_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { openRow(index, true); });
    body_->addWidget(list_);
}

bool SnapshotsView::openRow(const QModelIndex& index, bool byDoubleClick) {
    const auto& items = rows_->items();
    if (!index.isValid() || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= items.size()) {
        return false;
    }
    const auto item = items[static_cast<std::size_t>(index.row())];
    if (!item.isDirectory) {
        return false;
    }
    // The first click of a double click selected the folder alone; what the user had
    // selected before it is what stays selected.
    if (byDoubleClick && selectionBeforePress_) {
        browser_->setSelection(*selectionBeforePress_);
    }
    selectionBeforePress_.reset();
    returnTo_.reset();
    browser_->open(item);
    return true;
}

QWidget* SnapshotsView::makeFooter() {
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(padding, padding, padding, padding);
    // Back with the trail and "Restore selected…" sit at the footer's bottom: a status that
    // wraps grows the footer upwards and moves no button from under the pointer. Back's row
    // sits under a stretch, since an aligned row would cost the status its wrapped height.
    auto* trail = new QWidget;
    auto* trailColumn = new QVBoxLayout(trail);
    trailColumn->setContentsMargins(0, 0, 0, 0);
    trailColumn->addStretch();
    auto* trailRow = new QHBoxLayout;
    trailColumn->addLayout(trailRow);

    backButton_ = new QPushButton(QStringLiteral("Back"));
    backButton_->setObjectName(QStringLiteral("snapshots.back"));
    backButton_->setAccessibleName(QStringLiteral("Back"));
    backButton_->setAutoDefault(false);
    backButton_->setIcon(
        symbolIcon(QStringLiteral("chevron.left"), palette().color(QPalette::ButtonText)));
    connect(backButton_, &QPushButton::clicked, this, [this] {
        returnTo_ = placeLeft();
        browser_->goBack(model_);
    });
    auto* backKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this);
    backKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(backKey, &QShortcut::activated, this, [this] {
        if (backButton_->isVisible()) {
            backButton_->click();
        }
    });
    trailRow->addWidget(backButton_);
    trailLabel_ = new KitLabel(QString(), TextStyle::caption, {}, Foreground::secondary);
    trailLabel_->setObjectName(QStringLiteral("snapshots.trail"));
    trailLabel_->setTextFormat(Qt::PlainText);
    trailLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    trailRow->addWidget(trailLabel_, 1);
    row->addWidget(trail, 1);
    row->addStretch();

    statusLabel_ = new KitLabel(QString(), TextStyle::callout, {}, Foreground::secondary);
    statusLabel_->setObjectName(QStringLiteral("snapshots.status"));
    statusLabel_->setTextFormat(Qt::PlainText);
    // A failure's sentence can be wider than the footer: it wraps, whole, and the footer grows
    // to hold it. The label takes the free width, twice the trail's share, so that a sentence
    // that fits stays on one line, against the button.
    statusLabel_->setWordWrap(true);
    statusLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The restore disables its button: the line that tells it keeps the keyboard meanwhile,
    // and hands it back to the button at the end, lest it fall on Back.
    markAsFocusHolder(statusLabel_);
    row->addWidget(statusLabel_, 2);
    announcer_ = new LiveAnnouncer(footer);

    restoreButton_ = new QPushButton(QStringLiteral("Restore selected…"));
    restoreButton_->setObjectName(QStringLiteral("snapshots.restore"));
    restoreButton_->setAccessibleName(QStringLiteral("Restore selected…"));
    restoreButton_->setAccessibleDescription(QStringLiteral(
        "Restores into a new folder on your Desktop. Nothing you already have is replaced."));
    restoreButton_->setAutoDefault(false);
    connect(restoreButton_, &QPushButton::clicked, this,
            [this] { browser_->restoreSelected(model_); });
    row->addWidget(restoreButton_, 0, Qt::AlignBottom);
    return footer;
}

void SnapshotsView::load(BrowserModel::Asker asker) {
    browser_->loadSnapshots(model_, asker);
}

void SnapshotsView::chooseDestination(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= destinationIDs_.size()) {
        return;
    }
    const auto chosen = destinationIDs_[static_cast<std::size_t>(index)];
    if (browser_->selectedRepositoryID() == chosen) {
        return;
    }
    browser_->setSelectedRepositoryID(chosen);
    returnTo_.reset();
    load(BrowserModel::Asker::user);
}

void SnapshotsView::showModelState(bool loadOnSwitch) {
    QWidget* form = model_.state().repositories.empty() ? emptyState_ : content_;
    const bool switched = forms_->currentWidget() != form;
    forms_->setCurrentWidget(form);
    showDestinations();
    // A destination that appeared by itself is only looked at.
    if (switched && loadOnSwitch) {
        load(BrowserModel::Asker::refresh);
    }
}

void SnapshotsView::followBackups() {
    const auto& running = model_.state().runningRepositories;
    const auto shown = browser_->selectedRepository(model_);
    const bool ended = shown && backingUp_.contains(shown->id) && !running.contains(shown->id);
    backingUp_ = running;
    // A backup into the destination shown has ended and may have added a version.
    if (ended) {
        browser_->reloadSnapshots(model_);
    }
}

void SnapshotsView::showBrowserState() {
    if (rows_->sharedItems() != browser_->sharedItems()) {
        arrivalPending_ = true;
    }
    showDestinations();
    showVersions();
    showItems();
    showBody();
    // Before the footer hides Back at the top level: the focus goes from Back straight to the
    // list, never through whatever follows Back in the window (the sidebar). A listing whose
    // rows are still coming is followed once they are in: the row a step back left may be
    // among the last, and a screen reader told of a row now would lose it at the next slice.
    if (arrivalPending_ && rows_->showsAllRows()) {
        arrivalPending_ = false;
        showArrival();
    }
    showFooter();
    tellConfirmedVersion();
}

void SnapshotsView::showRowsComplete() {
    showSelection();
    if (arrivalPending_) {
        arrivalPending_ = false;
        showArrival();
    }
    list_->placeCurrentRow();
    showFooter();
}

std::string SnapshotsView::placeLeft() const {
    const auto& items = rows_->items();
    const QModelIndex current = list_->currentIndex();
    if (current.isValid() && static_cast<std::size_t>(current.row()) < items.size()) {
        return items[static_cast<std::size_t>(current.row())].storedPath;
    }
    return browser_->shownFolder().value_or(std::string());
}

void SnapshotsView::showArrival() {
    const auto& items = rows_->items();
    const bool steppedBack = returnTo_.has_value();
    if (returnTo_) {
        // The row left, or the innermost row that holds it: a folder's parent lists the
        // folder, and a version's top level the folder a search hit lies in.
        std::optional<std::size_t> left;
        for (std::size_t row = 0; row < items.size(); ++row) {
            const auto& path = items[row].storedPath;
            if ((path == *returnTo_ || liesIn(*returnTo_, path)) &&
                (!left || path.size() > items[*left].storedPath.size())) {
                left = row;
            }
        }
        if (left) {
            // Set before the focus arrives, which would otherwise make the first row current.
            list_->selectionModel()->setCurrentIndex(rows_->index(static_cast<int>(*left), 0),
                                                     QItemSelectionModel::NoUpdate);
        }
        // Back always returns to the list, from the button or from Control-[ in the search
        // field alike: the row told is where the step led.
        if (!items.empty()) {
            list_->setFocus(Qt::OtherFocusReason);
        }
        returnTo_.reset();
    }
    // Hits stepped back to were told as they were searched.
    if (const auto query = browser_->searchedQuery(); query && !steppedBack) {
        announcer_->announce(matchesSentence(*query, items.size(), browser_->searchWasTruncated()));
    } else if (items.empty() && browser_->shownFolder()) {
        announcer_->announce(QString::fromLatin1(emptyFolderSentence));
    }
}

void SnapshotsView::showDestinations() {
    QStringList names;
    destinationIDs_.clear();
    int current = -1;
    // The picker names the destination whose versions are listed, also while none is chosen
    // and the first stands in.
    const auto shown = browser_->selectedRepository(model_);
    for (const auto& repository : model_.state().repositories) {
        if (shown && shown->id == repository.id) {
            current = names.size();
        }
        names.push_back(QString::fromStdString(repository.name));
        destinationIDs_.push_back(repository.id);
    }
    showRows(*destinationPicker_, names, current);
}

void SnapshotsView::showVersions() {
    std::vector<std::string> ids;
    std::vector<Date> times;
    std::vector<std::optional<std::string>> computers;
    int current = -1;
    for (const auto& snapshot : browser_->snapshots()) {
        if (browser_->selectedSnapshotID() == snapshot.id) {
            current = static_cast<int>(ids.size());
        }
        ids.push_back(snapshot.id);
        times.push_back(snapshot.time);
        computers.push_back(snapshot.hostname);
    }
    const QSignalBlocker blocker(versionPicker_);
    if (ids != versionIDs_) {
        versionPicker_->clear();
        versionPicker_->addItems(
            namedByComputer(versionTitles(times), computers, Hostname::current()));
        versionIDs_ = std::move(ids);
    }
    versionPicker_->setCurrentIndex(current);
}

void SnapshotsView::showItems() {
    if (rows_->sharedItems() != browser_->sharedItems()) {
        copyingSelection_ = true;
        rowTurns_->clear();
        rows_->setItems(browser_->sharedItems());
        copyingSelection_ = false;
        if (!rows_->showsAllRows()) {
            rowTurns_->setDue(0);
        }
    }
    showSelection();
}

void SnapshotsView::showSelection() {
    // The list's selection follows the model's, which may also name rows not shown; rows
    // still to come are selected as the last of them comes in.
    QItemSelection shown;
    const auto rowCount = static_cast<std::size_t>(rows_->rowCount());
    for (const auto row :
         shownSelectedRows(rows_->items(), browser_->selection(), browser_->shownFolder())) {
        if (row >= rowCount) {
            break;
        }
        shown.select(rows_->index(static_cast<int>(row), 0),
                     rows_->index(static_cast<int>(row), BrowsedItemsModel::sizeColumn));
    }
    if (shown != list_->selectionModel()->selection()) {
        copyingSelection_ = true;
        list_->selectionModel()->select(shown, QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
        copyingSelection_ = false;
    }
}

void SnapshotsView::copySelectionToBrowser(const QItemSelection& selected,
                                           const QItemSelection& deselected) {
    if (copyingSelection_) {
        return;
    }
    auto selection = browser_->selection();
    const auto& items = rows_->items();
    for (const auto& index : deselected.indexes()) {
        selection.erase(items[static_cast<std::size_t>(index.row())].storedPath);
    }
    for (const auto& index : selected.indexes()) {
        selection.insert(items[static_cast<std::size_t>(index.row())].storedPath);
    }
    if (selection != browser_->selection()) {
        browser_->setSelection(std::move(selection));
    }
}

void SnapshotsView::showBody() {
    switch (snapshotsBody(browser_->isLoading(), !browser_->items().empty(),
                          browser_->errorMessage().has_value())) {
    case SnapshotsBody::progress:
        body_->setCurrentWidget(progress_);
        return;
    case SnapshotsBody::list:
        body_->setCurrentWidget(list_);
        return;
    case SnapshotsBody::error:
        break;
    }
    const auto message = QString::fromStdString(*browser_->errorMessage());
    if (!errorView_ || message != errorShown_) {
        delete errorView_;
        errorView_ = new EmptyStateView(QStringLiteral("exclamationmark.triangle"),
                                        QStringLiteral("Could not read the backup"), message);
        errorView_->setObjectName(QStringLiteral("snapshots.error"));
        errorShown_ = message;
        body_->addWidget(errorView_);
    }
    body_->setCurrentWidget(errorView_);
}

void SnapshotsView::showFooter() {
    const auto trail = trailText(browser_->breadcrumbs(), browser_->searchWasTruncated());
    backButton_->setVisible(trail.has_value());
    trailLabel_->setVisible(trail.has_value());
    trailLabel_->setText(trail ? oneLine(*trail) : QString());
    const auto status = footerStatus(browser_->isRestoring(), browser_->restoreStatus());
    statusLabel_->setVisible(status.has_value());
    statusLabel_->setText(status.value_or(QString()));
    // How a restore ended is told once, as it ends, wherever the focus is.
    if (wasRestoring_ && !browser_->isRestoring() && status) {
        announcer_->announce(*status);
    }
    wasRestoring_ = browser_->isRestoring();
    setEnabledKeepingPlace(restoreButton_,
                           canRestore(browser_->items(), browser_->selection(),
                                      browser_->shownFolder(), browser_->isRestoring(),
                                      browser_->showsChosenVersion()),
                           this);
}

void SnapshotsView::fitSizeColumn() {
    const QFontMetrics metrics(textFont(font(), TextStyle::caption));
    list_->header()->resizeSection(BrowsedItemsModel::sizeColumn,
                                   metrics.horizontalAdvance(QStringLiteral("000.00 MB")) +
                                       padding);
}

void SnapshotsView::keyPressEvent(QKeyEvent* event) {
    // Return is the focused control's own, and restoring takes "Restore selected…" itself: a
    // Return elsewhere would restore rows the user never looked at. A picker chooses as its
    // row changes (arrows, letters, its list), so Return on one confirms the row it shows, and
    // says which version the list shows, once it does; the list and the search field take
    // Return themselves.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (focusWidget() == versionPicker_ || focusWidget() == destinationPicker_) {
            confirmingVersion_ = true;
            tellConfirmedVersion();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void SnapshotsView::tellConfirmedVersion() {
    if (!confirmingVersion_ || browser_->isLoading()) {
        return;
    }
    confirmingVersion_ = false;
    std::optional<QString> shown;
    if (browser_->showsChosenVersion() && browser_->selectedSnapshotID()) {
        const auto row = std::ranges::find(versionIDs_, *browser_->selectedSnapshotID());
        if (row != versionIDs_.end()) {
            shown = versionPicker_->itemText(static_cast<int>(row - versionIDs_.begin()));
        }
    }
    announcer_->announce(shownVersionSentence(shown, browser_->errorMessage().has_value()));
}

void SnapshotsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        rows_->setAppearance(palette(), font());
        fitSizeColumn();
        backButton_->setIcon(
            symbolIcon(QStringLiteral("chevron.left"), palette().color(QPalette::ButtonText)));
    }
}

} // namespace stowlark
