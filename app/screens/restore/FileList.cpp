#include "app/screens/restore/FileList.hpp"

#include "app/screens/kit/ItemViewAccessibility.hpp"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace stowlark {

FileList::FileList(QWidget* parent) : QTreeView(parent) {
    guardCellQueries(this);
}

void FileList::reset() {
    QTreeView::reset();
    // The view lays its rows out again only at the next turn of the event loop, and until then
    // Qt's accessible tree counts none: a screen reader asking in between would find no row
    // of the new folder. Laid out now, the rows the bridge reads are the model's.
    executeDelayedItemsLayout();
    // A folder opened from the keyboard leaves no current row, so the next arrow would be the
    // first thing told. The selection model clears the current row after this call, hence
    // later; NoUpdate leaves the selection, which is what gets restored.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus() && !currentIndex().isValid() && model()->rowCount() > 0) {
                selectionModel()->setCurrentIndex(model()->index(0, 0),
                                                  QItemSelectionModel::NoUpdate);
            }
        },
        Qt::QueuedConnection);
}

void FileList::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    // The view tells its current row from within this call, and the focus event of the view
    // itself follows it and supersedes it: the row is told again after that.
    QMetaObject::invokeMethod(
        this, [this] { tellCurrentRow(); }, Qt::QueuedConnection);
}

void FileList::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QTreeView::keyPressEvent(event);
        return;
    }
    // Return acts on the current row, as in a file manager, and never reaches the screen's
    // default action, the restore: a folder opens; a row that does not open joins the
    // selection.
    event->accept();
    const QModelIndex current = currentIndex();
    if (!current.isValid() || (openOnReturn && openOnReturn(current))) {
        return;
    }
    selectionModel()->select(current, QItemSelectionModel::Select | QItemSelectionModel::Rows);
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
    QTreeView::mousePressEvent(event);
}

void FileList::tellCurrentRow() {
    if (!QAccessible::isActive() || !hasFocus()) {
        return;
    }
    auto* list = QAccessible::queryAccessibleInterface(this);
    auto* row = list ? list->focusChild() : nullptr;
    if (row != nullptr) {
        QAccessibleEvent focus(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

} // namespace stowlark
