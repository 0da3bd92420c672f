#pragma once

#include <QAbstractItemView>
#include <QAccessible>
#include <QColor>
#include <QPointer>
#include <deque>
#include <map>
#include <vector>

namespace stowlark {

class KeptCell;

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
    GuardedTable(QAbstractItemView* view, QAccessibleInterface* own);

    ~GuardedTable() override;

    GuardedTable(const GuardedTable&) = delete;
    GuardedTable& operator=(const GuardedTable&) = delete;

    bool isValid() const override { return own_->isValid(); }
    QObject* object() const override { return view_; }
    QWindow* window() const override { return own_->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override;
    QAccessibleInterface* focusChild() const override { return kept(own_->focusChild()); }
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override { return own_->parent(); }
    QAccessibleInterface* child(int index) const override;
    int childCount() const override { return own_->childCount() + (overCells() ? 1 : 0); }
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text kind) const override { return own_->text(kind); }
    void setText(QAccessible::Text kind, const QString& text) override;
    QRect rect() const override { return own_->rect(); }
    QAccessible::Role role() const override { return own_->role(); }
    QAccessible::State state() const override { return own_->state(); }
    QColor foregroundColor() const override { return own_->foregroundColor(); }
    QColor backgroundColor() const override { return own_->backgroundColor(); }
    void* interface_cast(QAccessible::InterfaceType type) override;

    QAccessibleInterface* caption() const override { return table()->caption(); }
    QAccessibleInterface* summary() const override { return table()->summary(); }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override { return table()->rowDescription(row); }
    int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
    int selectedRowCount() const override { return table()->selectedRowCount(); }
    int columnCount() const override;
    int rowCount() const override { return table()->rowCount(); }
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override { return table()->selectedRows(); }
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override { return table()->selectColumn(column); }
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override { return table()->unselectColumn(column); }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    QAccessibleTableInterface* table() const { return own_->tableInterface(); }

    /// overCells is the view's viewport while it shows a widget over the cells (an editor
    /// opened on a row), as the table's last child: Qt's table has only cells for children,
    /// and the widget, whose parent is the viewport, would be in no screen reader's tree.
    QAccessibleInterface* overCells() const;

    /// keptAt is the cell kept for the child index, if there is one.
    QAccessibleInterface* keptAt(int index) const;

    /// kept is the one cell kept for the child Qt just made: the one made before for its
    /// index, the new one dropped, or else a cell of its own around the new one, kept from
    /// now on.
    QAccessibleInterface* kept(QAccessibleInterface* made) const;

    /// watchModel has the cells dropped whenever the view's model changes its rows or
    /// columns or their order, before and after, and when the view takes another model.
    void watchModel() const;

    /// dropCells retires every cell kept: each becomes a cell of no row, and questions about
    /// the rows now shown make new ones. Nothing is told: the reader's last focus, which the
    /// bridge tells as unfocused at the next focus, still answers, and the next thing heard is
    /// the row the focus moves to. Only the oldest of very many are ended, and told so.
    void dropCells() const;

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

} // namespace stowlark
