#include "app/screens/restore/SnapshotsView.hpp"

#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/screens/kit/PartTurns.hpp"
#include "app/screens/restore/BrowsedItemsModel.hpp"
#include "app/screens/restore/BrowserModel.hpp"
#include "app/screens/restore/FileList.hpp"
#include "app/screens/restore/SnapshotsViewContent.hpp"

#include <QItemSelectionModel>
#include <optional>

// The Restore screen's list: its rows, their selection, opening a folder and where the focus
// lands when a listing arrives.

namespace stowlark {

namespace {

/// emptyFolderSentence is told when a folder opens with nothing in it, which the list alone
/// would leave silent.
const char* const emptyFolderSentence = "This folder is empty.";

/// liesIn is whether the stored path lies inside the folder's stored path.
bool liesIn(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.size() <= folder.size() || !path.starts_with(folder)) {
        return false;
    }
    return folder.back() == '/' || path[folder.size()] == '/';
}

} // namespace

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

} // namespace stowlark
