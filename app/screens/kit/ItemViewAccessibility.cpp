#include "app/screens/kit/ItemViewAccessibility.hpp"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAccessible>
#include <QColor>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace stowlark {

namespace {

constexpr const char* guardedProperty = "stowlarkGuardedCells";

/// retiredAtMost is how many cells of rows no longer shown a view keeps answering for: a few
/// dozen at each change of its rows, read by a screen reader, for hundreds of changes.
constexpr std::size_t retiredAtMost = 4096;

constexpr const char* oneCellProperty = "stowlarkRowAsOneCell";

/// rowAsOneCell is whether the view's rows are told as their first cell alone.
bool rowAsOneCell(const QAbstractItemView* view) {
    return view != nullptr && view->property(oneCellProperty).toBool();
}

/// choosesRows is whether the user chooses rows of the view, several at a time: a row is then
/// current without being chosen.
bool choosesRows(const QAbstractItemView* view) {
    return view != nullptr && (view->selectionMode() == QAbstractItemView::MultiSelection ||
                               view->selectionMode() == QAbstractItemView::ExtendedSelection);
}

/// headerShown is whether the view shows its header of that orientation.
bool headerShown(const QAbstractItemView* view, Qt::Orientation orientation) {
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

// Qt 6.4's bridge to the accessibility bus takes the cell a table answers for a row and
// column and reads it without looking (GetRowColumnExtentsAtIndex, GetRowExtentAt,
// GetColumnExtentAt, GetRowHeader), while Qt's own table answers no cell for a row it does
// not have: a screen reader asking about a row of the folder just left, as it does after every
// move of the focus, makes the program read address 0. So the view's table interface answers
// a cell for every row and column, a stand-in for those that do not exist.

/// KeptCell is the one cell a screen reader is given for a row and column: Qt's own cell for
/// as long as the rows stay what they are, and after they change a cell of no row, not shown,
/// that still says its row's name and answers for as long as the view lives. A screen reader that
/// is told such a cell lost the focus, or asks about a row it heard of before, always finds the
/// object; told of nothing more, it hears only of the row the focus moves to. Made without Qt's
/// cell, it stands in for a cell that does not exist.
class KeptCell final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    KeptCell(QAbstractItemView* view, QAccessibleInterface* own, int index)
        : view_(view), ownID_(QAccessible::uniqueId(own)), role_(cachedRole(own->role())),
          index_(index) {
        text(QAccessible::Name);
    }
    explicit KeptCell(QAbstractItemView* view)
        : view_(view), ownID_(0), role_(QAccessible::Cell), index_(-1) {}

    ~KeptCell() override { retire(); }

    KeptCell(const KeptCell&) = delete;
    KeptCell& operator=(const KeptCell&) = delete;

    /// retire lets Qt's cell go: its row is no longer shown. The cell keeps saying the name it
    /// last said, from when it was made if nobody asked since: a reader behind the keys speaks
    /// the row an arrow landed on only after Return or Control-[ has changed the rows, and Qt's
    /// cell has lost its row by the time the rows are about to change.
    void retire() {
        if (QAccessibleInterface* cell = own()) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cell));
        }
        ownID_ = 0;
        index_ = -1;
    }

    /// index is the cell's child index in the view, -1 once retired.
    int index() const { return index_; }
    /// ownId is the id of Qt's cell it stands for, 0 once retired.
    QAccessible::Id ownId() const { return ownID_; }

    bool isValid() const override { return !view_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return own() ? own()->window() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        return own() ? own()->relations(match)
                     : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && !own()) {
            return lastName_;
        }
        QString said = own() ? own()->text(kind) : QString();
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
            lastName_ = said;
        }
        return said;
    }
    void setText(QAccessible::Text kind, const QString& text) override {
        if (QAccessibleInterface* cell = own()) {
            cell->setText(kind, text);
        }
    }
    QRect rect() const override { return own() ? own()->rect() : QRect(); }
    QAccessible::Role role() const override { return role_; }
    QAccessible::State state() const override {
        if (QAccessibleInterface* cell = own()) {
            return cell->state();
        }
        QAccessible::State state;
        state.invisible = true;
        state.offscreen = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface) {
            return static_cast<QAccessibleTableCellInterface*>(this);
        }
        return own() ? own()->interface_cast(type) : nullptr;
    }

    bool isSelected() const override { return position() && position()->isSelected(); }
    // Qt 6.4's cell names a header cell for a header the view hides, a new object at every
    // question that is never deleted: Orca asks for it at each row it speaks, reads it
    // through (about a dozen calls of the program), and says "1 column header", a header no
    // one sees. A hidden header has no cells.
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        return position() && headerShown(view_, Qt::Horizontal) ? position()->columnHeaderCells()
                                                                : QList<QAccessibleInterface*>();
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override {
        return position() && headerShown(view_, Qt::Vertical) ? position()->rowHeaderCells()
                                                              : QList<QAccessibleInterface*>();
    }
    int columnIndex() const override { return position() ? position()->columnIndex() : -1; }
    int rowIndex() const override { return position() ? position()->rowIndex() : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    /// restOfRow is what the row's other cells say, each after a comma, the empty ones left
    /// out: the rows of a view told as one cell are its model's rows under its root.
    QString restOfRow(int row) const {
        QString rest;
        const QAbstractItemModel* model = view_ ? view_->model() : nullptr;
        if (model == nullptr || row < 0) {
            return rest;
        }
        for (int column = 1; column < model->columnCount(view_->rootIndex()); ++column) {
            const QModelIndex index = model->index(row, column, view_->rootIndex());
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

    /// cachedRole is the role a cell is told by: a tree's item is told as a table's cell, which
    /// the bus carries as the same role. Qt 6.4 marks every tree item transient, and a screen
    /// reader's library then keeps nothing of it: Orca sent about 800 calls for each arrow key,
    /// its role, parent and interfaces asked again many times, and on a busy machine fell
    /// seconds behind the keys. A kept cell is one object for as long as its row stays, and
    /// what a reader keeps of it (role, parent, interfaces) stays true; its focus is told as
    /// it changes.
    static QAccessible::Role cachedRole(QAccessible::Role role) {
        return role == QAccessible::TreeItem ? QAccessible::Cell : role;
    }

    /// own is Qt's cell while the row is shown.
    QAccessibleInterface* own() const {
        return ownID_ == 0 ? nullptr : QAccessible::accessibleInterface(ownID_);
    }
    QAccessibleTableCellInterface* position() const {
        QAccessibleInterface* cell = own();
        return cell ? cell->tableCellInterface() : nullptr;
    }

    QPointer<QAbstractItemView> view_;
    QAccessible::Id ownID_;
    QAccessible::Role role_;
    int index_;
    mutable QString lastName_;
};

/// GuardedTable is Qt's own interface of an item view, answering every question as it does,
/// but with a cell for every row and column asked about, and with one cell per row and column
/// for as long as the rows stay what they are. Qt 6.4 makes a new cell of a tree view at each
/// question and never drops one: a screen reader heard of many objects for one row, and after
/// a folder changed it went on asking cells whose rows were gone ("Accessible invalid") and
/// heard them lose the focus. Here a cell is made once, and when the rows change every cell
/// made stays an object of no row: nothing is told of it, so that the next thing a screen
/// reader hears is the row the focus moves to, and whatever it asks of the cells it heard of
/// before is answered.
class GuardedTable final : public QAccessibleInterface, public QAccessibleTableInterface {
public:
    GuardedTable(QAbstractItemView* view, QAccessibleInterface* own)
        : view_(view), own_(own), ownID_(QAccessible::uniqueId(own)), gone_(new KeptCell(view)),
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
        for (const QAccessible::Id id : retired_) {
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
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* cell = kept(own_->childAt(x, y));
        // A point over a cell that is no column of the table's is over its row's one cell.
        auto* position = cell ? cell->tableCellInterface() : nullptr;
        if (position != nullptr && position->rowIndex() >= 0 &&
            position->columnIndex() >= columnCount()) {
            return cellAt(position->rowIndex(), 0);
        }
        return cell;
    }
    QAccessibleInterface* parent() const override { return own_->parent(); }
    QAccessibleInterface* child(int index) const override {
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
    int childCount() const override { return own_->childCount() + (overCells() ? 1 : 0); }
    int indexOfChild(const QAccessibleInterface* child) const override {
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
        if (row < 0 || column < 0 || row >= table()->rowCount() || column >= columnCount()) {
            return gone_;
        }
        QAccessibleInterface* cell = kept(table()->cellAt(row, column));
        return cell && cell->tableCellInterface() ? cell : gone_;
    }
    int selectedCellCount() const override {
        return rowAsOneCell(view_) ? static_cast<int>(selectedCells().size())
                                   : table()->selectedCellCount();
    }
    QList<QAccessibleInterface*> selectedCells() const override {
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
    QString columnDescription(int column) const override {
        return table()->columnDescription(column);
    }
    QString rowDescription(int row) const override { return table()->rowDescription(row); }
    int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
    int selectedRowCount() const override { return table()->selectedRowCount(); }
    int columnCount() const override {
        // A row told as one cell is its first: a screen reader reads the rest in its name.
        return rowAsOneCell(view_) ? std::min(table()->columnCount(), 1) : table()->columnCount();
    }
    int rowCount() const override { return table()->rowCount(); }
    QList<int> selectedColumns() const override {
        QList<int> columns = table()->selectedColumns();
        columns.removeIf([this](int column) { return column >= columnCount(); });
        return columns;
    }
    QList<int> selectedRows() const override { return table()->selectedRows(); }
    bool isColumnSelected(int column) const override {
        return column < columnCount() && table()->isColumnSelected(column);
    }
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

    /// overCells is the view's viewport while it shows a widget over the cells (an editor
    /// opened on a row), as the table's last child: Qt's table has only cells for children,
    /// and the widget, whose parent is the viewport, would be in no screen reader's tree.
    QAccessibleInterface* overCells() const {
        QWidget* viewport = view_ ? view_->viewport() : nullptr;
        if (viewport == nullptr) {
            return nullptr;
        }
        const auto shown = viewport->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        if (std::ranges::none_of(shown,
                                 [](const QWidget* widget) { return widget->isVisible(); })) {
            return nullptr;
        }
        return QAccessible::queryAccessibleInterface(viewport);
    }

    /// keptAt is the cell kept for the child index, if there is one.
    QAccessibleInterface* keptAt(int index) const {
        watchModel();
        const auto found = cells_.find(index);
        return found == cells_.end() ? nullptr : QAccessible::accessibleInterface(found->second);
    }

    /// kept is the one cell kept for the child Qt just made: the one made before for its
    /// index, the new one dropped, or else a cell of its own around the new one, kept from
    /// now on.
    QAccessibleInterface* kept(QAccessibleInterface* made) const {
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

    /// dropCells retires every cell kept: each becomes a cell of no row, and questions about
    /// the rows now shown make new ones. Nothing is told: the reader's last focus, which the
    /// bridge tells as unfocused at the next focus, still answers, and the next thing heard is
    /// the row the focus moves to. Only the oldest of very many are ended, and told so.
    void dropCells() const {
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
        if (retired_.size() <= retiredAtMost) {
            return;
        }
        while (retired_.size() > retiredAtMost / 2) {
            const QAccessible::Id id = retired_.front();
            retired_.pop_front();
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
    KeptCell* gone_;
    QAccessible::Id goneID_;
    /// cells_ are the cells made so far of the present rows, by child index.
    mutable std::map<int, QAccessible::Id> cells_;
    /// retired_ are the cells of rows no longer shown, oldest first.
    mutable std::deque<QAccessible::Id> retired_;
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

void tellCurrentRowOnFocus(QAbstractItemView* view) {
    /// Teller tells the view's current row once the view's own focus is told.
    class Teller final : public QObject {
    public:
        explicit Teller(QAbstractItemView* view) : QObject(view), view_(view) {}

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched == view_ && event->type() == QEvent::FocusIn) {
                // The view tells its current row from within the focus event, and the focus of
                // the view itself follows it and supersedes it: the row is told after that.
                QMetaObject::invokeMethod(
                    this, [this] { tell(); }, Qt::QueuedConnection);
            }
            return false;
        }

    private:
        void tell() const {
            if (!QAccessible::isActive() || !view_->hasFocus()) {
                return;
            }
            QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(view_);
            if (QAccessibleInterface* row = shown ? shown->focusChild() : nullptr) {
                QAccessibleEvent focus(row, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            }
        }

        QAbstractItemView* view_;
    };
    view->installEventFilter(new Teller(view));
}

void tellRowsAsOneCell(QAbstractItemView* view) {
    view->setProperty(oneCellProperty, true);
}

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
