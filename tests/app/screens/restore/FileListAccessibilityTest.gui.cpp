#include "tests/app/screens/restore/FileListWalk.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace stowlark {
namespace {

// Offscreen, Qt has no bridge to turn accessibility on: the list's interfaces are asked as a
// screen reader asks them, but no reset reaches them as an event. The atspi tier's twin of
// this test runs with the bridge on.
TEST(FileListAccessibilityTest, EveryCellOfEveryFolderOpenedAndLeftAnswers) {
    filelistwalk::walkFolders(300);
}

/// FileListCellsTest shows a folder of six rows, the third current and the fourth selected.
class FileListCellsTest : public testing::Test {
protected:
    QWidget window;
    BrowsedItemsModel* rows = new BrowsedItemsModel(&window);
    FileList* list = filelistwalk::makeList(window, *rows);

    void SetUp() override {
        rows->setItems(filelistwalk::folderOf(6, 0));
        window.show();
        QApplication::setActiveWindow(&window);
        list->setFocus();
        QApplication::processEvents();
        list->setCurrentIndex(rows->index(2, 0));
        list->selectionModel()->select(rows->index(3, 0), QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    }

    QAccessibleInterface* shown() const { return QAccessible::queryAccessibleInterface(list); }
    QAccessibleTableInterface* table() const { return shown()->tableInterface(); }

    /// childAtCentre is the child at the centre of a cell, asked by screen position.
    QAccessibleInterface* childAtCentre(int row, int column) const {
        const QPoint centre = list->visualRect(rows->index(row, column)).center();
        const QPoint onScreen = list->viewport()->mapToGlobal(centre);
        return shown()->childAt(onScreen.x(), onScreen.y());
    }

    /// everyCellAsked asks for every cell of the folder in every way a screen reader names
    /// one, and gives the ids of those that stand for a row.
    std::set<QAccessible::Id> everyCellAsked() const {
        std::vector<QAccessibleInterface*> asked;
        for (int index = 0; index < shown()->childCount(); ++index) {
            asked.push_back(shown()->child(index));
        }
        for (int row = 0; row < table()->rowCount(); ++row) {
            for (int column = 0; column < table()->columnCount(); ++column) {
                asked.push_back(table()->cellAt(row, column));
                asked.push_back(childAtCentre(row, column));
            }
        }
        asked.push_back(shown()->focusChild());
        for (auto* cell : table()->selectedCells()) {
            asked.push_back(cell);
        }
        std::set<QAccessible::Id> ids;
        for (auto* cell : asked) {
            if (cell != nullptr && cell->tableCellInterface() != nullptr &&
                cell->tableCellInterface()->rowIndex() >= 0) {
                ids.insert(QAccessible::uniqueId(cell));
            }
        }
        return ids;
    }
};

// A screen reader that asks about one cell by its index, its row and column, its place on the
// screen, as the focus or as a selected cell, is told of one object, the same each time: Qt's
// tree made a new one at each question, never dropped.
TEST_F(FileListCellsTest, ACellIsOneObjectHoweverItIsAsked) {
    const int columns = rows->columnCount();
    QAccessibleInterface* current = table()->cellAt(2, 0);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(QAccessible::Name), QStringLiteral("Folder item-0-2"));
    EXPECT_EQ(table()->cellAt(2, 0), current);
    // Children are numbered by the view's cells, with the header row first, whether or not it
    // is shown: the view tells its focus by that number.
    EXPECT_EQ(shown()->child(3 * columns), current);
    EXPECT_EQ(shown()->focusChild(), current);
    EXPECT_EQ(childAtCentre(2, 0), current);

    // The selected row is told as its one cell.
    EXPECT_THAT(table()->selectedCells(), testing::ElementsAre(table()->cellAt(3, 0)));
    EXPECT_EQ(table()->selectedCellCount(), 1);
    EXPECT_EQ(everyCellAsked().size(), static_cast<std::size_t>(6 * columns));
}

// A row is told as its first cell, named with the size after the name: a screen reader
// reading the row reads one cell, where it read both with a dozen round trips each, and says
// the same words. A row chosen for restoring says so last, in words: Orca reads no selected
// state of a cell, and the list has no multi-selectable state on the bus; a row that is only
// current is not chosen. The size's own cell is no cell of the table's, and no column is
// selected.
TEST_F(FileListCellsTest, ARowIsToldAsOneCellThatSaysItsSize) {
    EXPECT_EQ(table()->columnCount(), 1);
    struct Case {
        int row;
        QString name;
    };
    const QString size =
        rows->index(3, BrowsedItemsModel::sizeColumn).data(Qt::AccessibleTextRole).toString();
    ASSERT_FALSE(size.isEmpty());
    for (const auto& [row, name] :
         {Case{2, QStringLiteral("Folder item-0-2")},
          Case{3, QStringLiteral("File item-0-3, ") + size + QStringLiteral(", selected")}}) {
        SCOPED_TRACE("row " + std::to_string(row));
        QAccessibleInterface* cell = table()->cellAt(row, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name), name);
        EXPECT_EQ(cell->text(QAccessible::Description),
                  rows->index(row, 0).data(Qt::AccessibleDescriptionRole).toString());
        EXPECT_EQ(cell->state().selected, row == 3);
        EXPECT_EQ(cell->tableCellInterface()->isSelected(), row == 3);
        QAccessibleInterface* beyond = table()->cellAt(row, BrowsedItemsModel::sizeColumn);
        ASSERT_NE(beyond, nullptr);
        ASSERT_NE(beyond->tableCellInterface(), nullptr);
        EXPECT_EQ(beyond->tableCellInterface()->rowIndex(), -1);
        // The pointer over the size is over the row's one cell.
        EXPECT_EQ(childAtCentre(row, BrowsedItemsModel::sizeColumn), cell);
    }
    EXPECT_FALSE(table()->isColumnSelected(BrowsedItemsModel::sizeColumn));
    EXPECT_TRUE(table()->selectedColumns().isEmpty());
}

// A cell is told as a table's cell: Qt's bridge marks a tree item transient, and a screen
// reader's library then keeps nothing of it and asks its role, parent and interfaces again at
// every question, hundreds of calls for one arrow key.
TEST_F(FileListCellsTest, EveryCellIsOneAReaderMayKeep) {
    for (const auto id : everyCellAsked()) {
        SCOPED_TRACE("cell " + std::to_string(id));
        QAccessibleInterface* cell = QAccessible::accessibleInterface(id);
        EXPECT_EQ(cell->role(), QAccessible::Cell);
    }
}

// A header the list hides has no cells: Qt's cell named a new header object at every question,
// which a screen reader read through at every row and spoke as "1 column header". A header
// shown is still named.
TEST_F(FileListCellsTest, OnlyAShownHeaderIsNamed) {
    struct Case {
        bool hidden;
        qsizetype headers;
    };
    for (const auto& [hidden, headers] : {Case{true, 0}, Case{false, 1}}) {
        SCOPED_TRACE(hidden ? "header hidden" : "header shown");
        list->setHeaderHidden(hidden);
        for (int column = 0; column < table()->columnCount(); ++column) {
            QAccessibleTableCellInterface* cell = table()->cellAt(2, column)->tableCellInterface();
            ASSERT_NE(cell, nullptr);
            const auto named = cell->columnHeaderCells();
            EXPECT_EQ(named.size(), headers) << "column " << column;
            EXPECT_TRUE(cell->rowHeaderCells().isEmpty()) << "column " << column;
            // Qt's header cell is the caller's to end.
            for (QAccessibleInterface* header : named) {
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(header));
            }
        }
    }
}

// Once the rows change, no cell of the folder left is offered again, however many rows the
// next folder has: each answers as a cell of no row that still says its row's name (a reader
// behind the keys speaks the row an arrow landed on after Return has left its folder), as the
// bus finds a cell by its id, and the same questions name the new rows.
TEST_F(FileListCellsTest, NoCellOfAFolderLeftIsOfferedAgain) {
    for (const int next : {9, 2, 6, 0}) {
        SCOPED_TRACE(std::to_string(next) + " rows next");
        const auto left = everyCellAsked();
        ASSERT_FALSE(left.empty());
        std::map<QAccessible::Id, QString> said;
        for (const auto id : left) {
            said[id] = QAccessible::accessibleInterface(id)->text(QAccessible::Name);
        }
        ASSERT_TRUE(
            std::ranges::any_of(said, [](const auto& each) { return !each.second.isEmpty(); }));
        rows->setItems(filelistwalk::folderOf(next, next));
        QApplication::processEvents();
        // A screen reader may still ask about the cells it heard of: they answer as no row.
        for (const auto id : left) {
            SCOPED_TRACE("cell " + std::to_string(id));
            QAccessibleInterface* cell = QAccessible::accessibleInterface(id);
            ASSERT_NE(cell, nullptr);
            ASSERT_TRUE(cell->isValid());
            ASSERT_NE(cell->tableCellInterface(), nullptr);
            EXPECT_EQ(cell->tableCellInterface()->rowIndex(), -1);
            EXPECT_EQ(cell->text(QAccessible::Name), said[id]);
            EXPECT_TRUE(cell->state().invisible);
            EXPECT_EQ(shown()->indexOfChild(cell), -1);
        }
        const auto now = everyCellAsked();
        EXPECT_EQ(now.size(), static_cast<std::size_t>(next * rows->columnCount()));
        for (const auto id : now) {
            EXPECT_FALSE(left.contains(id)) << "cell " << id;
        }
        if (next > 0) {
            EXPECT_EQ(table()->cellAt(0, 0)->text(QAccessible::Name),
                      QStringLiteral("Folder item-%1-0").arg(next));
        }
        rows->setItems(filelistwalk::folderOf(6, 0));
        list->setCurrentIndex(rows->index(2, 0));
        list->selectionModel()->select(rows->index(3, 0), QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    }
}

} // namespace
} // namespace stowlark
