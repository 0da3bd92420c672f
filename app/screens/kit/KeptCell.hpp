#pragma once

#include <QAbstractItemView>
#include <QAccessible>
#include <QPointer>
#include <QString>

namespace stowlark {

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
    KeptCell(QAbstractItemView* view, QAccessibleInterface* own, int index);
    explicit KeptCell(QAbstractItemView* view);

    ~KeptCell() override { retire(); }

    KeptCell(const KeptCell&) = delete;
    KeptCell& operator=(const KeptCell&) = delete;

    /// retire lets Qt's cell go: its row is no longer shown. The cell keeps saying the name it
    /// last said, from when it was made if nobody asked since: a reader behind the keys speaks
    /// the row an arrow landed on only after Return or Control-[ has changed the rows, and Qt's
    /// cell has lost its row by the time the rows are about to change.
    void retire();

    /// index is the cell's child index in the view, -1 once retired.
    int index() const { return index_; }
    /// ownId is the id of Qt's cell it stands for, 0 once retired.
    QAccessible::Id ownId() const { return ownID_; }

    bool isValid() const override { return !view_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return own() ? own()->window() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString& text) override;
    QRect rect() const override { return own() ? own()->rect() : QRect(); }
    QAccessible::Role role() const override { return role_; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    bool isSelected() const override { return position() && position()->isSelected(); }
    // Qt 6.4's cell names a header cell for a header the view hides, a new object at every
    // question that is never deleted: Orca asks for it at each row it speaks, reads it
    // through (about a dozen calls of the program), and says "1 column header", a header no
    // one sees. A hidden header has no cells.
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override { return position() ? position()->columnIndex() : -1; }
    int rowIndex() const override { return position() ? position()->rowIndex() : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    /// restOfRow is what the row's other cells say, each after a comma, the empty ones left
    /// out: the rows of a view told as one cell are its model's rows under its root.
    QString restOfRow(int row) const;

    /// cachedRole is the role a cell is told by: a tree's item is told as a table's cell, which
    /// the bus carries as the same role. Qt 6.4 marks every tree item transient, and a screen
    /// reader's library then keeps nothing of it: Orca sent about 800 calls for each arrow key,
    /// its role, parent and interfaces asked again many times, and on a busy machine fell
    /// seconds behind the keys. A kept cell is one object for as long as its row stays, and
    /// what a reader keeps of it (role, parent, interfaces) stays true; its focus is told as
    /// it changes.
    static QAccessible::Role cachedRole(QAccessible::Role role);

    /// own is Qt's cell while the row is shown.
    QAccessibleInterface* own() const;
    QAccessibleTableCellInterface* position() const;

    QPointer<QAbstractItemView> view_;
    QAccessible::Id ownID_;
    QAccessible::Role role_;
    int index_;
    mutable QString lastName_;
};

} // namespace stowlark
