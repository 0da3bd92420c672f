/*
 * Stands between a screen reader and Qt's accessible table for an item view. Each cell Qt hands
 * out is wrapped once in a KeptCell, registered, and remembered by child index, so repeated
 * questions get the same object. When the model changes shape, every kept cell is retired rather
 * than deleted, so a reader still holding one gets an answer. The retired list is bounded.
 * Questions about cells out of range are answered with the one `gone_` cell instead of null, and a
 * view that tells each row as one cell shows a single column.
 */
#include "app/screens/kit/GuardedTable.hpp"

#include "app/screens/kit/ItemViewAccessibility.hpp"
#include "app/screens/kit/KeptCell.hpp"

#include <QAbstractItemModel>
#include <QWidget>
#include <algorithm>

namespace stowlark {

namespace {

/// retiredAtMost is how many cells of rows no longer shown a view keeps answering for: a few
/// dozen at each change of its rows, read by a screen reader, for hundreds of changes.
constexpr std::size_t retiredAtMost = 4096;

} // namespace

// `own_` is already registered, so its id is taken here; the destructor deletes it by that id.
// `gone_` is registered at once so it has an id, and the model is watched from the start.
GuardedTable::GuardedTable(QAbstractItemView* view, QAccessibleInterface* own)
    : view_(view), own_(own), ownID_(QAccessible::uniqueId(own)), gone_(new KeptCell(view)),
      goneID_(QAccessible::registerAccessibleInterface(gone_)) {
    watchModel();
}

// Connections go first, so no drop runs while the interfaces are being deleted; then kept,
// retired, gone and own interfaces are deleted in that order.
GuardedTable::~GuardedTable() {
    for (const auto& connection : watching_) {
        QObject::disconnect(connection);
    }
    for (const auto& [index, id] : cells_) {
        QAccessible::deleteAccessibleInterface(id);
    }
    for (const QAccessible::Id id : retired_) {
        QAccessible::deleteAccessibleInterface(id);
    }
    QAccessible::deleteAccessibleInterface(goneID_);
    QAccessible::deleteAccessibleInterface(ownID_);
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
GuardedTable::relations(QAccessible::Relation match) const {
    return own_->relations(match);
}

// The cell is passed through kept, so the reader always gets the same wrapper. When rows are told
// as one cell, a point over column 2 of row 5 answers with cellAt(5, 0).
QAccessibleInterface* GuardedTable::childAt(int x, int y) const {
    QAccessibleInterface* cell = kept(own_->childAt(x, y));
    // A point over a cell that is no column of the table's is over its row's one cell.
    auto* position = cell ? cell->tableCellInterface() : nullptr;
    if (position != nullptr && position->rowIndex() >= 0 &&
        position->columnIndex() >= columnCount()) {
        return cellAt(position->rowIndex(), 0);
    }
    return cell;
}

// One extra child follows Qt's: with 12 children, child(12) is the viewport, but only while a
// widget is shown on it.
QAccessibleInterface* GuardedTable::child(int index) const {
    if (index == own_->childCount()) {
        return overCells();
    }
    // Qt's bridge copes with no child; asking Qt's table for one it lacks only warns.
    if (index < 0 || index >= own_->childCount()) {
        return nullptr;
    }
    if (QAccessibleInterface* cell = keptAt(index)) {
        return cell;
    }
    return kept(own_->child(index));
}

// A KeptCell answers with the index it was made for, including a retired one, since Qt's table
// would claim any child of its role.
int GuardedTable::indexOfChild(const QAccessibleInterface* child) const {
    if (child == nullptr || child == gone_) {
        return -1;
    }
    if (child == overCells()) {
        return own_->childCount();
    }
    // Qt's table takes any child of its role for one of its own cells.
    if (const auto* cell = dynamic_cast<const KeptCell*>(child)) {
        return cell->index();
    }
    return own_->indexOfChild(child);
}

void GuardedTable::setText(QAccessible::Text kind, const QString& text) {
    own_->setText(kind, text);
}

// Table questions are answered by this object, so they pass through the guards below; every other
// interface comes from Qt's.
void* GuardedTable::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface) {
        return static_cast<QAccessibleTableInterface*>(this);
    }
    return own_->interface_cast(type);
}

// Never null: a row or column outside the table, or an answer that is not a table cell, gives
// `gone_`.
QAccessibleInterface* GuardedTable::cellAt(int row, int column) const {
    if (row < 0 || column < 0 || row >= table()->rowCount() || column >= columnCount()) {
        return gone_;
    }
    QAccessibleInterface* cell = kept(table()->cellAt(row, column));
    return cell && cell->tableCellInterface() ? cell : gone_;
}

// With rows told as one cell, the count is that of the filtered list, so count and list agree.
int GuardedTable::selectedCellCount() const {
    return rowAsOneCell(view_) ? static_cast<int>(selectedCells().size())
                               : table()->selectedCellCount();
}

// Selecting a row of three columns yields three cells from Qt; when rows are told as one cell,
// only the column-0 cell is kept.
QList<QAccessibleInterface*> GuardedTable::selectedCells() const {
    QList<QAccessibleInterface*> cells = table()->selectedCells();
    QList<QAccessibleInterface*> told;
    for (QAccessibleInterface* cell : cells) {
        QAccessibleInterface* keptCell = kept(cell);
        auto* position = keptCell ? keptCell->tableCellInterface() : nullptr;
        if (position != nullptr && position->columnIndex() < columnCount()) {
            told.append(keptCell);
        }
    }
    return told;
}

QString GuardedTable::columnDescription(int column) const {
    return table()->columnDescription(column);
}

// min keeps a table with no columns at zero rather than one.
int GuardedTable::columnCount() const {
    // A row told as one cell is its first: a screen reader reads the rest in its name.
    return rowAsOneCell(view_) ? std::min(table()->columnCount(), 1) : table()->columnCount();
}

QList<int> GuardedTable::selectedColumns() const {
    QList<int> columns = table()->selectedColumns();
    columns.removeIf([this](int column) { return column >= columnCount(); });
    return columns;
}

bool GuardedTable::isColumnSelected(int column) const {
    return column < columnCount() && table()->isColumnSelected(column);
}

// A row outside the table is refused with false before Qt's table is asked, here and in selectRow
// and unselectRow.
bool GuardedTable::isRowSelected(int row) const {
    return row >= 0 && row < rowCount() && table()->isRowSelected(row);
}

bool GuardedTable::selectRow(int row) {
    return row >= 0 && row < rowCount() && table()->selectRow(row);
}

bool GuardedTable::unselectRow(int row) {
    return row >= 0 && row < rowCount() && table()->unselectRow(row);
}

// Any change but data changing can shift indices, so kept cells are dropped before Qt's table
// hears of it.
void GuardedTable::modelChange(QAccessibleTableModelChangeEvent* event) {
    if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) {
        dropCells();
    }
    table()->modelChange(event);
}

QAccessibleInterface* GuardedTable::overCells() const {
    QWidget* viewport = view_ ? view_->viewport() : nullptr;
    if (viewport == nullptr) {
        return nullptr;
    }
    const auto shown = viewport->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (std::ranges::none_of(shown, [](const QWidget* widget) { return widget->isVisible(); })) {
        return nullptr;
    }
    return QAccessible::queryAccessibleInterface(viewport);
}

// watchModel runs first, so if the view has been given another model, the cells of the old one are
// dropped before the lookup.
QAccessibleInterface* GuardedTable::keptAt(int index) const {
    watchModel();
    const auto found = cells_.find(index);
    return found == cells_.end() ? nullptr : QAccessible::accessibleInterface(found->second);
}

// Null and already-kept cells pass as they are, and so does a cell Qt's table cannot place among
// its children; any other cell is wrapped at most once per index until the next drop.
QAccessibleInterface* GuardedTable::kept(QAccessibleInterface* made) const {
    if (made == nullptr || dynamic_cast<KeptCell*>(made) != nullptr) {
        return made;
    }
    const int index = own_->indexOfChild(made);
    if (index < 0) {
        return made;
    }
    if (QAccessibleInterface* before = keptAt(index)) {
        // A tree makes a new cell at each question, which goes; a list or a table answers
        // with the cell it keeps, the one the kept cell stands for, which must stay.
        if (static_cast<KeptCell*>(before)->ownId() != QAccessible::uniqueId(made)) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
        return before;
    }
    auto* cell = new KeptCell(view_, made, index);
    cells_[index] = QAccessible::registerAccessibleInterface(cell);
    return cell;
}

// Nothing happens while the model is the same. Both the about-to and the done signals drop cells:
// the first retires cells before indices move, the second retires any cell asked for in between.
void GuardedTable::watchModel() const {
    QAbstractItemModel* model = view_ ? view_->model() : nullptr;
    if (model == watched_) {
        return;
    }
    for (const auto& connection : watching_) {
        QObject::disconnect(connection);
    }
    watching_.clear();
    dropCells();
    watched_ = model;
    if (model == nullptr) {
        return;
    }
    const auto drop = [this] { dropCells(); };
    using Model = QAbstractItemModel;
    watching_ = {
        QObject::connect(model, &Model::modelAboutToBeReset, drop),
        QObject::connect(model, &Model::modelReset, drop),
        QObject::connect(model, &Model::layoutAboutToBeChanged, drop),
        QObject::connect(model, &Model::layoutChanged, drop),
        QObject::connect(model, &Model::rowsAboutToBeInserted, drop),
        QObject::connect(model, &Model::rowsInserted, drop),
        QObject::connect(model, &Model::rowsAboutToBeRemoved, drop),
        QObject::connect(model, &Model::rowsRemoved, drop),
        QObject::connect(model, &Model::rowsAboutToBeMoved, drop),
        QObject::connect(model, &Model::rowsMoved, drop),
        QObject::connect(model, &Model::columnsAboutToBeInserted, drop),
        QObject::connect(model, &Model::columnsInserted, drop),
        QObject::connect(model, &Model::columnsAboutToBeRemoved, drop),
        QObject::connect(model, &Model::columnsRemoved, drop),
        QObject::connect(model, &Model::columnsAboutToBeMoved, drop),
        QObject::connect(model, &Model::columnsMoved, drop),
    };
}

// Retiring rather than deleting leaves the ids valid for a reader that still holds one.
void GuardedTable::dropCells() const {
    for (const auto& [index, id] : cells_) {
        if (auto* cell = dynamic_cast<KeptCell*>(QAccessible::accessibleInterface(id))) {
            cell->retire();
            retired_.push_back(id);
        }
    }
    cells_.clear();
    // Qt's table forgets the cells just retired only when it hears of the change, which it
    // does only while a screen reader listens: else it would answer with cells gone.
    if (QAccessibleTableInterface* table = own_->tableInterface(); table && view_) {
        QAccessibleTableModelChangeEvent reset(view_.data(),
                                               QAccessibleTableModelChangeEvent::ModelReset);
        table->modelChange(&reset);
    }
    // Trimming starts only past 4096 retired cells and then cuts down to 2048, so it runs once in
    // a while rather than at every change.
    if (retired_.size() <= retiredAtMost) {
        return;
    }
    while (retired_.size() > retiredAtMost / 2) {
        const QAccessible::Id id = retired_.front();
        retired_.pop_front();
        QAccessibleInterface* cell = QAccessible::accessibleInterface(id);
        // The destroyed event is sent while the id still resolves, and only when accessibility is
        // active and the cell is still valid.
        if (cell != nullptr && cell->isValid() && QAccessible::isActive()) {
            QAccessibleEvent gone(cell, QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&gone);
        }
        QAccessible::deleteAccessibleInterface(id);
    }
}

} // namespace stowlark
