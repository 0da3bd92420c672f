#pragma once

// FileListWalk opens and leaves folders of different sizes in the restore screen's file list,
// from the keyboard as a screen-reader user does, and after every change asks the list about
// every cell a screen reader could name through QAccessible: every child, every row and
// column of this folder and of the one just left, the focus child, and the cells it heard of
// before, found again by their ids as the accessibility bus finds them by path. With Qt's
// bridge on it also tallies the events that came from cells of a folder already left.

#include "app/screens/restore/BrowsedItemsModel.hpp"
#include "app/screens/restore/FileList.hpp"
#include "proof/browsing/BrowsedItem.hpp"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace stowlark::filelistwalk {

inline std::shared_ptr<const std::vector<BrowsedItem>> folderOf(int rows, int serial) {
    std::vector<BrowsedItem> items;
    for (int row = 0; row < rows; ++row) {
        BrowsedItem item;
        item.name = "item-" + std::to_string(serial) + "-" + std::to_string(row);
        item.storedPath = "/home/" + item.name;
        item.displayPath = item.storedPath;
        item.isDirectory = row % 2 == 0;
        if (!item.isDirectory) {
            item.size = row * 1000;
        }
        items.push_back(std::move(item));
    }
    return std::make_shared<const std::vector<BrowsedItem>>(std::move(items));
}

/// Heard is what a screen reader keeps of the rows it was told of: their ids and rows.
struct Heard {
    QAccessible::Id id = 0;
    int row = -1;
};

inline std::vector<Heard>& heardRows() {
    static std::vector<Heard> heard;
    return heard;
}

/// Tally counts the events told of cells, and those of them a screen reader would find dead:
/// a cell of a folder already left, one that no longer answers, or the cell the bridge last
/// told as focused, which it tells as unfocused at the next focus, gone by then.
struct Tally {
    int cellEvents = 0;
    std::vector<std::string> dead;
    /// current and left are the cells told of in this folder and in the folders left.
    std::set<QAccessible::Id> current;
    std::set<QAccessible::Id> left;
    QAccessible::Id lastFocus = 0;
};

inline Tally& tally() {
    static Tally counted;
    return counted;
}

/// leaveFolder is called as the list's rows are replaced.
inline void leaveFolder() {
    tally().left.merge(tally().current);
    tally().current.clear();
}

inline void count(QAccessibleEvent* event) {
    auto& counted = tally();
    if (event->type() == QAccessible::Focus && counted.lastFocus != 0) {
        QAccessibleInterface* before = QAccessible::accessibleInterface(counted.lastFocus);
        if (before == nullptr || !before->isValid()) {
            counted.dead.push_back("unfocused " + std::to_string(counted.lastFocus));
        }
    }
    QAccessibleInterface* told = event->accessibleInterface();
    if (event->type() == QAccessible::Focus) {
        counted.lastFocus = told == nullptr ? 0 : QAccessible::uniqueId(told);
    }
    if (told == nullptr || told->tableCellInterface() == nullptr ||
        event->type() == QAccessible::ObjectDestroyed) {
        return;
    }
    const auto id = QAccessible::uniqueId(told);
    ++counted.cellEvents;
    if (!told->isValid() || counted.left.contains(id)) {
        counted.dead.push_back("event " + std::to_string(event->type()) + " of " +
                               std::to_string(id));
    }
    counted.current.insert(id);
}

/// hear keeps the focused cell of each focus event and tallies it, then passes the event on
/// to the platform's bridge as the program's own update handler does.
inline void hear(QAccessibleEvent* event) {
    if (event->type() == QAccessible::Focus) {
        if (QAccessibleInterface* focused = event->accessibleInterface();
            focused != nullptr && focused->tableCellInterface() != nullptr) {
            heardRows().push_back(
                {QAccessible::uniqueId(focused), focused->tableCellInterface()->rowIndex()});
        }
    }
    count(event);
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(hear);
}

/// askAbout asks the questions Qt's bus bridge asks about one cell of the list.
inline void askAbout(QAccessibleInterface* list, QAccessibleInterface* cell) {
    ASSERT_NE(cell, nullptr);
    (void)cell->text(QAccessible::Name);
    (void)cell->text(QAccessible::Description);
    (void)cell->state();
    (void)cell->rect();
    (void)cell->role();
    (void)list->indexOfChild(cell);
    QAccessibleTableCellInterface* position = cell->tableCellInterface();
    ASSERT_NE(position, nullptr);
    (void)position->rowExtent();
    (void)position->columnExtent();
    (void)position->isSelected();
    (void)position->rowHeaderCells();
    (void)position->columnHeaderCells();
    // GetRowHeader and GetRowColumnExtentsAtIndex read the cell of a row without looking.
    QAccessibleInterface* again = list->tableInterface()->cellAt(position->rowIndex(), 0);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->tableCellInterface(), nullptr);
}

/// askEveryCell asks the list about every cell of this folder and of one of staleRows rows.
inline void askEveryCell(FileList& list, int staleRows) {
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(shown, nullptr);
    QAccessibleTableInterface* table = shown->tableInterface();
    ASSERT_NE(table, nullptr);
    // A row is told as one cell; the children are still numbered by the view's cells.
    ASSERT_EQ(table->columnCount(), 1);
    const int columns = BrowsedItemsModel::columnCount_;
    const int rows = std::max(table->rowCount(), staleRows) + 1;
    for (int row = -1; row <= rows; ++row) {
        for (int column = -1; column <= columns; ++column) {
            SCOPED_TRACE("cell " + std::to_string(row) + "," + std::to_string(column));
            ASSERT_NO_FATAL_FAILURE(askAbout(shown, table->cellAt(row, column)));
        }
    }
    // Children are numbered with a header row first, whether or not it is shown.
    const int children = std::max(shown->childCount(), (staleRows + 1) * columns);
    for (int index = -1; index <= children + columns; ++index) {
        SCOPED_TRACE("child " + std::to_string(index));
        if (QAccessibleInterface* child = shown->child(index); child != nullptr) {
            (void)child->text(QAccessible::Name);
            (void)child->state();
            if (child->tableCellInterface() != nullptr) {
                ASSERT_NO_FATAL_FAILURE(askAbout(shown, child));
            }
        }
        // GetRowColumnExtentsAtIndex takes the index for one of rows and columns.
        if (index >= 0) {
            QAccessibleInterface* cell = table->cellAt(index / columns, index % columns);
            ASSERT_NE(cell, nullptr);
            ASSERT_NE(cell->tableCellInterface(), nullptr);
        }
    }
    if (QAccessibleInterface* focused = shown->focusChild();
        focused != nullptr && focused->tableCellInterface() != nullptr) {
        ASSERT_NO_FATAL_FAILURE(askAbout(shown, focused));
    }
    for (const auto& [id, row] : heardRows()) {
        SCOPED_TRACE("heard row " + std::to_string(row));
        ASSERT_NO_FATAL_FAILURE(askAbout(shown, table->cellAt(row, 0)));
        ASSERT_NO_FATAL_FAILURE(askAbout(shown, table->cellAt(row, 1)));
        if (QAccessibleInterface* cell = QAccessible::accessibleInterface(id);
            cell != nullptr && cell->isValid() && cell->tableCellInterface() != nullptr) {
            ASSERT_NO_FATAL_FAILURE(askAbout(shown, cell));
        }
    }
}

/// makeList makes the list in the window over the rows, set up as the restore screen sets it.
inline FileList* makeList(QWidget& window, BrowsedItemsModel& rows) {
    auto* list = new FileList(&window);
    list->setObjectName(QStringLiteral("snapshots.list"));
    list->setAccessibleName(QStringLiteral("Files in this backup"));
    list->setModel(&rows);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setHeaderHidden(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    window.resize(400, 300);
    list->resize(400, 300);
    return list;
}

/// walkFolders opens `openings` folders one after another from the keyboard, Down to a row
/// and Return, the folder's rows arriving at once or a turn of the event loop later, and asks
/// about every cell before and after each arrives. whenShown is called once the list shows.
inline void walkFolders(int openings, const std::function<void()>& whenShown = {}) {
    const std::vector<int> sizes{7, 2, 0, 12, 1, 40, 3, 0, 5, 200, 4, 9};
    QWidget window;
    auto* rows = new BrowsedItemsModel(&window);
    auto* list = makeList(window, *rows);
    int serial = 0;
    int staleRows = 0;
    bool arrived = true;
    const auto arrive = [&] {
        staleRows = rows->rowCount();
        leaveFolder();
        rows->setItems(folderOf(sizes[static_cast<std::size_t>(serial) % sizes.size()], serial));
        arrived = true;
    };
    list->openOnReturn = [&](const QModelIndex&) {
        ++serial;
        arrived = false;
        if (serial % 2 == 0) {
            arrive();
        } else {
            QTimer::singleShot(0, list, arrive);
        }
        return true;
    };
    rows->setItems(folderOf(sizes[0], 0));
    window.show();
    QApplication::setActiveWindow(&window);
    list->setFocus();
    QApplication::processEvents();
    if (whenShown) {
        whenShown();
    }
    heardRows().clear();
    tally() = {};
    QAccessible::installUpdateHandler(hear);
    for (int opening = 0; opening < openings; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        const int downs = opening % 5;
        for (int down = 0; down < downs; ++down) {
            QTest::keyClick(list, Qt::Key_Down);
        }
        ASSERT_NO_FATAL_FAILURE(askEveryCell(*list, staleRows));
        if (!list->currentIndex().isValid() && rows->rowCount() > 0) {
            list->setCurrentIndex(rows->index(0, 0));
        }
        if (!list->currentIndex().isValid()) {
            // An empty folder opens nothing: the next one arrives as though opened.
            ++serial;
            arrive();
            continue;
        }
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_NO_FATAL_FAILURE(askEveryCell(*list, staleRows));
        while (!arrived) {
            QApplication::processEvents();
        }
        ASSERT_NO_FATAL_FAILURE(askEveryCell(*list, staleRows));
        QApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(askEveryCell(*list, staleRows));
        if (heardRows().size() > 64) {
            heardRows().erase(heardRows().begin(), heardRows().end() - 32);
        }
    }
    QAccessible::installUpdateHandler(nullptr);
}

} // namespace stowlark::filelistwalk
