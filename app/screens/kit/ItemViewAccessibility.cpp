#include "app/screens/kit/ItemViewAccessibility.hpp"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAccessible>
#include <QColor>
#include <QPointer>
#include <map>
#include <mutex>
#include <vector>

namespace stowlark {

namespace {

constexpr const char* guardedProperty = "stowlarkGuardedCells";

// Qt 6.4's bridge to the accessibility bus takes the cell a table answers for a row and
// column and reads it without looking (GetRowColumnExtentsAtIndex, GetRowExtentAt,
// GetColumnExtentAt, GetRowHeader), while Qt's own table answers no cell for a row it does
// not have: a screen reader asking about a row of the folder just left, as it does after every
// move of the focus, makes the program read address 0. So the view's table interface answers
// a cell for every row and column, a stand-in for those that do not exist.

/// GoneCell stands in for a cell that does not exist: no row, no column, no text, not shown.
class GoneCell final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    explicit GoneCell(QAbstractItemView* view) : view_(view) {}

    bool isValid() const override { return !view_.isNull(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = true;
        state.offscreen = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return -1; }
    int rowIndex() const override { return -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<QAbstractItemView> view_;
};

/// GuardedTable is Qt's own interface of an item view, answering every question as it does,
/// but with a cell for every row and column asked about, and with one cell per row and column
/// for as long as the rows stay what they are. Qt 6.4 makes a new cell of a tree view at each
/// question and never drops one: a screen reader heard of many objects for one row, and after
/// a folder changed it went on asking cells whose rows were gone ("Accessible invalid") and
/// heard them lose the focus. Here a cell is made once, and every cell goes the moment the
/// rows change: a screen reader is told of its end, and the focus it held passes to the view.
class GuardedTable final : public QAccessibleInterface, public QAccessibleTableInterface {
public:
    GuardedTable(QAbstractItemView* view, QAccessibleInterface* own)
        : view_(view), own_(own), ownID_(QAccessible::uniqueId(own)), gone_(new GoneCell(view)),
          goneID_(QAccessible::registerAccessibleInterface(gone_)) {
        watchModel();
    }

    ~GuardedTable() override {
        for (const auto& connection : watching_) {
            QObject::disconnect(connection);
        }
        for (const auto& [index, id] : cells_) {
            QAccessible::deleteAccessibleInterface(id);
        }
        QAccessible::deleteAccessibleInterface(goneID_);
        QAccessible::deleteAccessibleInterface(ownID_);
    }

    GuardedTable(const GuardedTable&) = delete;
    GuardedTable& operator=(const GuardedTable&) = delete;

    bool isValid() const override { return own_->isValid(); }
    QObject* object() const override { return view_; }
    QWindow* window() const override { return own_->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        return own_->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return kept(own_->focusChild()); }
    QAccessibleInterface* childAt(int x, int y) const override { return kept(own_->childAt(x, y)); }
    QAccessibleInterface* parent() const override { return own_->parent(); }
    QAccessibleInterface* child(int index) const override {
        // Qt's bridge copes with no child; asking Qt's table for one it lacks only warns.
        if (index < 0 || index >= own_->childCount()) {
            return nullptr;
        }
        if (QAccessibleInterface* cell = keptAt(index)) {
            return cell;
        }
        return kept(own_->child(index));
    }
    int childCount() const override { return own_->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Qt's table takes any child of its role for one of its own cells.
        return child == nullptr || child == gone_ ? -1 : own_->indexOfChild(child);
    }
    QString text(QAccessible::Text kind) const override { return own_->text(kind); }
    void setText(QAccessible::Text kind, const QString& text) override {
        own_->setText(kind, text);
    }
    QRect rect() const override { return own_->rect(); }
    QAccessible::Role role() const override { return own_->role(); }
    QAccessible::State state() const override { return own_->state(); }
    QColor foregroundColor() const override { return own_->foregroundColor(); }
    QColor backgroundColor() const override { return own_->backgroundColor(); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) {
            return static_cast<QAccessibleTableInterface*>(this);
        }
        return own_->interface_cast(type);
    }

    QAccessibleInterface* caption() const override { return table()->caption(); }
    QAccessibleInterface* summary() const override { return table()->summary(); }
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || column < 0 || row >= table()->rowCount() ||
            column >= table()->columnCount()) {
            return gone_;
        }
        QAccessibleInterface* cell = kept(table()->cellAt(row, column));
        return cell && cell->tableCellInterface() ? cell : gone_;
    }
    int selectedCellCount() const override { return table()->selectedCellCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells = table()->selectedCells();
        for (auto& cell : cells) {
            cell = kept(cell);
        }
        return cells;
    }
    QString columnDescription(int column) const override {
        return table()->columnDescription(column);
    }
    QString rowDescription(int row) const override { return table()->rowDescription(row); }
    int selectedColumnCount() const override { return table()->selectedColumnCount(); }
    int selectedRowCount() const override { return table()->selectedRowCount(); }
    int columnCount() const override { return table()->columnCount(); }
    int rowCount() const override { return table()->rowCount(); }
    QList<int> selectedColumns() const override { return table()->selectedColumns(); }
    QList<int> selectedRows() const override { return table()->selectedRows(); }
    bool isColumnSelected(int column) const override { return table()->isColumnSelected(column); }
    bool isRowSelected(int row) const override {
        return row >= 0 && row < rowCount() && table()->isRowSelected(row);
    }
    bool selectRow(int row) override {
        return row >= 0 && row < rowCount() && table()->selectRow(row);
    }
    bool selectColumn(int column) override { return table()->selectColumn(column); }
    bool unselectRow(int row) override {
        return row >= 0 && row < rowCount() && table()->unselectRow(row);
    }
    bool unselectColumn(int column) override { return table()->unselectColumn(column); }
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) {
            dropCells();
        }
        table()->modelChange(event);
    }

private:
    QAccessibleTableInterface* table() const { return own_->tableInterface(); }

    /// keptAt is the cell kept for the child index, if there is one.
    QAccessibleInterface* keptAt(int index) const {
        watchModel();
        const auto found = cells_.find(index);
        return found == cells_.end() ? nullptr : QAccessible::accessibleInterface(found->second);
    }

    /// kept is the one cell kept for the child Qt just made: the one made before for its
    /// index, the new one dropped, or else the new one, kept from now on.
    QAccessibleInterface* kept(QAccessibleInterface* made) const {
        if (made == nullptr || made == gone_) {
            return made;
        }
        const int index = own_->indexOfChild(made);
        if (index < 0) {
            return made;
        }
        if (QAccessibleInterface* before = keptAt(index); before != nullptr && before != made) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
            return before;
        }
        cells_[index] = QAccessible::uniqueId(made);
        return made;
    }

    /// watchModel has the cells dropped whenever the view's model changes its rows or
    /// columns or their order, before and after, and when the view takes another model.
    void watchModel() const {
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

    /// dropCells ends every cell kept. While the rows are still there, a screen reader is
    /// told that each cell is gone, and a row that had the focus hands it to the view, so that
    /// the reader's last focus is never a cell that no longer answers.
    void dropCells() const {
        if (cells_.empty()) {
            return;
        }
        const auto cells = std::move(cells_);
        cells_.clear();
        if (QAccessible::isActive() && view_ && view_->hasFocus() &&
            view_->currentIndex().isValid()) {
            QAccessibleEvent focus(view_, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
        for (const auto& [index, id] : cells) {
            QAccessibleInterface* cell = QAccessible::accessibleInterface(id);
            if (cell != nullptr && cell->isValid() && QAccessible::isActive()) {
                QAccessibleEvent gone(cell, QAccessible::ObjectDestroyed);
                QAccessible::updateAccessibility(&gone);
            }
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    QPointer<QAbstractItemView> view_;
    QAccessibleInterface* own_;
    QAccessible::Id ownID_;
    GoneCell* gone_;
    QAccessible::Id goneID_;
    /// cells_ are the cells made so far of the present rows, by child index.
    mutable std::map<int, QAccessible::Id> cells_;
    mutable QPointer<QAbstractItemModel> watched_;
    mutable std::vector<QMetaObject::Connection> watching_;
};

bool makingOwn = false;

QAccessibleInterface* guardedFactory(const QString&, QObject* object) {
    if (makingOwn || object == nullptr || !object->property(guardedProperty).toBool()) {
        return nullptr;
    }
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (view == nullptr) {
        return nullptr;
    }
    // Qt offers its own interface of a view only through its cache: the one made here stays
    // registered there under its id, owned by the guard, while the view answers with the guard.
    makingOwn = true;
    QAccessibleInterface* own = QAccessible::queryAccessibleInterface(view);
    makingOwn = false;
    // Qt makes a table interface for every item view; anything else is left as Qt made it.
    if (own == nullptr || own->tableInterface() == nullptr) {
        return nullptr;
    }
    return new GuardedTable(view, own);
}

} // namespace

void guardCellQueries(QAbstractItemView* view) {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(guardedFactory); });
    view->setProperty(guardedProperty, true);
    // An interface Qt made before (a name set announces itself) is dropped, so that the next
    // query comes to the factory.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(view);
        made && dynamic_cast<GuardedTable*>(made) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace stowlark
