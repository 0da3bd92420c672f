#include "app/screens/restore/SnapshotsView.hpp"

#include "app/screens/kit/BusyIndicator.hpp"
#include "app/screens/kit/Divider.hpp"
#include "app/screens/kit/ElidedPicker.hpp"
#include "app/screens/kit/FocusPlace.hpp"
#include "app/screens/kit/KitAccessibility.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/screens/kit/Palette.hpp"
#include "app/screens/kit/PartTurns.hpp"
#include "app/screens/kit/SectionAccessibility.hpp"
#include "app/screens/kit/SymbolImage.hpp"
#include "app/screens/kit/TextStyle.hpp"
#include "app/screens/restore/BrowsedItemsModel.hpp"
#include "app/screens/restore/BrowserModel.hpp"
#include "app/screens/restore/FileList.hpp"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <chrono>

// The making of the Restore screen's parts: the pickers and search field above, the list, and
// Back, the trail, the status and "Restore selected…" below.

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

} // namespace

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

void SnapshotsView::fitSizeColumn() {
    const QFontMetrics metrics(textFont(font(), TextStyle::caption));
    list_->header()->resizeSection(BrowsedItemsModel::sizeColumn,
                                   metrics.horizontalAdvance(QStringLiteral("000.00 MB")) +
                                       padding);
}

} // namespace stowlark
