#include "app/screens/restore/FileList.hpp"

#include "app/screens/kit/ItemViewAccessibility.hpp"
#include "app/screens/restore/SnapshotsViewContent.hpp"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <algorithm>

namespace stowlark {

FileList::FileList(QWidget* parent) : QTreeView(parent) {
    guardCellQueries(this);
    tellRowsAsOneCell(this);
    tellCurrentRowOnFocus(this);
}

void FileList::reset() {
    QTreeView::reset();
    selectedByReturn_.clear();
    // The view lays its rows out again only at the next turn of the event loop, and until then
    // Qt's accessible tree counts none: a screen reader asking in between would find no row
    // of the new folder. Laid out now, the rows the bridge reads are the model's.
    executeDelayedItemsLayout();
    // The selection model clears the current row after this call, hence later.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!rowsComplete || rowsComplete()) {
                placeCurrentRow();
            }
        },
        Qt::QueuedConnection);
}

void FileList::placeCurrentRow() {
    // NoUpdate leaves the selection, which is what gets restored.
    if (hasFocus() && !currentIndex().isValid() && model()->rowCount() > 0) {
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
    }
}

void FileList::rowsInserted(const QModelIndex& parent, int start, int end) {
    QTreeView::rowsInserted(parent, start, end);
    // Laid out now, as after a reset: until then Qt's accessible tree counts the rows before.
    executeDelayedItemsLayout();
}

void FileList::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        const QScopedValueRollback byUser(selectingByUser_, true);
        const QScopedValueRollback byKey(selectingByKey_, true);
        QTreeView::keyPressEvent(event);
        return;
    }
    // Return acts on the current row, as in a file manager, and never reaches the restore: a
    // folder opens; a row that does not open joins the selection.
    event->accept();
    const QModelIndex current = currentIndex();
    if (!current.isValid() || (openOnReturn && openOnReturn(current))) {
        return;
    }
    const QScopedValueRollback byUser(selectingByUser_, true);
    selectionModel()->select(current, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QPersistentModelIndex row = current.siblingAtColumn(0);
    if (std::ranges::find(selectedByReturn_, row) == selectedByReturn_.end()) {
        selectedByReturn_.push_back(row);
    }
    if (tell) {
        tell(selectedSentence(row.data().toString()));
    }
}

void FileList::mousePressEvent(QMouseEvent* event) {
    // The second press of a double click (delivered by some window systems) is not a new
    // choice: the selection before the first one is what counts.
    const QPoint at = event->position().toPoint();
    const bool secondOfDouble =
        lastPress_.isValid() && lastPress_.elapsed() <= QApplication::doubleClickInterval() &&
        (at - lastPressAt_).manhattanLength() <= QApplication::startDragDistance();
    if (!secondOfDouble && beforePress) {
        beforePress();
    }
    lastPress_.restart();
    lastPressAt_ = at;
    const QScopedValueRollback byUser(selectingByUser_, true);
    QTreeView::mousePressEvent(event);
}

QItemSelectionModel::SelectionFlags FileList::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
    if (event == nullptr && selectingByKey_) {
        // A typed name moves to the row it names with no event to go by, and Qt would select
        // the row as a plain click does.
        return QItemSelectionModel::NoUpdate;
    }
    if (event == nullptr || event->type() != QEvent::KeyPress) {
        return QTreeView::selectionCommand(index, event);
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
        // Space chooses the current row or takes it back, as Control-Space does.
        return QItemSelectionModel::Toggle | QItemSelectionModel::Rows;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // A moving key that selected as it moved would put rows in the restore that the user
        // only passed over; with Shift, it extends the selection on purpose.
        if (!key->modifiers().testFlag(Qt::ShiftModifier)) {
            return QItemSelectionModel::NoUpdate;
        }
        break;
    default:
        break;
    }
    return QTreeView::selectionCommand(index, event);
}

void FileList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    ++currentMoves_;
    if (!currentJustMoved_) {
        currentJustMoved_ = true;
        QMetaObject::invokeMethod(
            this, [this] { currentJustMoved_ = false; }, Qt::QueuedConnection);
    }
}

void FileList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // Qt's tree tells the first row selected and the first deselected of every change, around
    // the focus that Shift with an arrow or a click moves with the selection: five events for
    // one key, where the focus alone says the row. Only a change the user makes to the current
    // row's own selection (Space, a click with Control) is told, once it is clear that the
    // focus neither moved just before, as Shift with an arrow moves it, nor moves just after, as
    // a click does; a folder opened is deselected as its rows go, which is no news.
    QAbstractItemView::selectionChanged(selected, deselected);
    // A click's change shows under the pointer, and the first click of a double click on a
    // folder drops rows that the opening puts back.
    if (selectingByKey_) {
        tellReturnsRowsDropped(deselected);
    }
    const QPersistentModelIndex current = currentIndex();
    if (!QAccessible::isActive() || !selectingByUser_ || currentJustMoved_ || !current.isValid() ||
        !(selected.contains(current) || deselected.contains(current))) {
        return;
    }
    const auto moves = currentMoves_;
    QMetaObject::invokeMethod(
        this,
        [this, current, moves] {
            if (!current.isValid() || currentIndex() != current || currentMoves_ != moves) {
                return;
            }
            auto* list = QAccessible::queryAccessibleInterface(this);
            auto* table = list ? list->tableInterface() : nullptr;
            auto* row = table ? table->cellAt(current.row(), current.column()) : nullptr;
            if (row == nullptr || row->tableCellInterface() == nullptr) {
                return;
            }
            QAccessibleEvent told(row, row->state().selected ? QAccessible::SelectionAdd
                                                             : QAccessible::SelectionRemove);
            QAccessible::updateAccessibility(&told);
        },
        Qt::QueuedConnection);
}

void FileList::tellReturnsRowsDropped(const QItemSelection& deselected) {
    QStringList dropped;
    std::erase_if(selectedByReturn_, [&](const QPersistentModelIndex& row) {
        if (!row.isValid()) {
            return true;
        }
        if (!deselected.contains(row)) {
            return false;
        }
        dropped.append(row.data().toString());
        return true;
    });
    if (!dropped.isEmpty() && tell) {
        tell(deselectedSentence(dropped));
    }
}

} // namespace stowlark
