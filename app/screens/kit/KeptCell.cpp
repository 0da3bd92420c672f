/*
 * Wraps Qt's cell by its accessible id and looks it up in Qt's cache on every call, so once retire
 * deletes it the cell still answers. It then gives its last name, an invisible and offscreen
 * state, indices of -1 and no header cells. In a view whose rows are told as one cell, the first
 * cell's name is followed by the rest of the row and, where rows are chosen, by ", selected".
 */
#include "app/screens/kit/KeptCell.hpp"

#include "app/screens/kit/ItemViewAccessibility.hpp"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

namespace stowlark {

namespace {

/// choosesRows is whether the user chooses rows of the view, several at a time: a row is then
/// current without being chosen.
bool choosesRows(const QAbstractItemView* view) {
    // Single and contiguous selection modes do not count.
    return view != nullptr && (view->selectionMode() == QAbstractItemView::MultiSelection ||
                               view->selectionMode() == QAbstractItemView::ExtendedSelection);
}

/// headerShown is whether the view shows its header of that orientation.
bool headerShown(const QAbstractItemView* view, Qt::Orientation orientation) {
    // A tree has only a horizontal header, so a vertical one is never shown.
    if (const auto* tree = qobject_cast<const QTreeView*>(view)) {
        return orientation == Qt::Horizontal && !tree->isHeaderHidden();
    }
    if (const auto* table = qobject_cast<const QTableView*>(view)) {
        const QHeaderView* header =
            orientation == Qt::Horizontal ? table->horizontalHeader() : table->verticalHeader();
        return header != nullptr && !header->isHidden();
    }
    return false;
}

} // namespace

KeptCell::KeptCell(QAbstractItemView* view, QAccessibleInterface* own, int index)
    : view_(view), ownID_(QAccessible::uniqueId(own)), role_(cachedRole(own->role())),
      index_(index) {
    // Asking the name once fills lastName_, so a cell retired before any question still says its
    // row.
    text(QAccessible::Name);
}

// With an id of 0, own() is null from the start: an invisible cell with an empty name.
KeptCell::KeptCell(QAbstractItemView* view)
    : view_(view), ownID_(0), role_(QAccessible::Cell), index_(-1) {}

// A second call does nothing, since a zeroed id finds no cell; the destructor calls it too.
void KeptCell::retire() {
    if (QAccessibleInterface* cell = own()) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cell));
    }
    ownID_ = 0;
    index_ = -1;
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
KeptCell::relations(QAccessible::Relation match) const {
    return own() ? own()->relations(match)
                 : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
}

QAccessibleInterface* KeptCell::parent() const {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
}

QString KeptCell::text(QAccessible::Text kind) const {
    // A retired cell repeats the name it last gave and never changes it.
    if (kind == QAccessible::Name && !own()) {
        return lastName_;
    }
    QString said = own() ? own()->text(kind) : QString();
    // Only the first column carries the row: "File a.txt" becomes "File a.txt, 1 KB".
    if (kind == QAccessible::Name && rowAsOneCell(view_) && position() &&
        position()->columnIndex() == 0) {
        said += restOfRow(position()->rowIndex());
        // Where rows are chosen, the choice is part of what the row says: the view has no
        // multi-selectable state on the bus, and Orca 43 reads no selected state of a cell.
        if (choosesRows(view_) && position()->isSelected()) {
            said += QStringLiteral(", selected");
        }
    }
    if (kind == QAccessible::Name) {
        // The suffixes are remembered with the name, so a retired row still says all of it.
        lastName_ = said;
    }
    return said;
}

void KeptCell::setText(QAccessible::Text kind, const QString& text) {
    if (QAccessibleInterface* cell = own()) {
        cell->setText(kind, text);
    }
}

QAccessible::State KeptCell::state() const {
    if (QAccessibleInterface* cell = own()) {
        return cell->state();
    }
    QAccessible::State state;
    // A cell with no row is reported as neither visible nor on screen.
    state.invisible = true;
    state.offscreen = true;
    return state;
}

void* KeptCell::interface_cast(QAccessible::InterfaceType type) {
    // The cell answers its table cell interface itself, so that index and header questions pass
    // through its overrides; other interfaces go to Qt's cell, and there are none once it is
    // retired.
    if (type == QAccessible::TableCellInterface) {
        return static_cast<QAccessibleTableCellInterface*>(this);
    }
    return own() ? own()->interface_cast(type) : nullptr;
}

QList<QAccessibleInterface*> KeptCell::columnHeaderCells() const {
    // A hidden header gives no cells, even if Qt's cell would name one.
    return position() && headerShown(view_, Qt::Horizontal) ? position()->columnHeaderCells()
                                                            : QList<QAccessibleInterface*>();
}

QList<QAccessibleInterface*> KeptCell::rowHeaderCells() const {
    return position() && headerShown(view_, Qt::Vertical) ? position()->rowHeaderCells()
                                                          : QList<QAccessibleInterface*>();
}

QString KeptCell::restOfRow(int row) const {
    QString rest;
    const QAbstractItemModel* model = view_ ? view_->model() : nullptr;
    if (model == nullptr || row < 0) {
        return rest;
    }
    // Column 0 is left out because it is the cell's own text; columns are counted under the view's
    // root.
    for (int column = 1; column < model->columnCount(view_->rootIndex()); ++column) {
        const QModelIndex index = model->index(row, column, view_->rootIndex());
        // The accessible text is used if the model gives one, else the shown text; empty ones add
        // nothing.
        QVariant text = index.data(Qt::AccessibleTextRole);
        if (!text.isValid()) {
            text = index.data(Qt::DisplayRole);
        }
        if (const QString said = text.toString(); !said.isEmpty()) {
            rest += QStringLiteral(", ") + said;
        }
    }
    return rest;
}

QAccessible::Role KeptCell::cachedRole(QAccessible::Role role) {
    return role == QAccessible::TreeItem ? QAccessible::Cell : role;
}

QAccessibleInterface* KeptCell::own() const {
    return ownID_ == 0 ? nullptr : QAccessible::accessibleInterface(ownID_);
}

QAccessibleTableCellInterface* KeptCell::position() const {
    QAccessibleInterface* cell = own();
    return cell ? cell->tableCellInterface() : nullptr;
}

} // namespace stowlark
