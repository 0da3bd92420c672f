#include "tests/app/screens/restore/FileListWalk.hpp"

#include <QKeySequence>
#include <gmock/gmock.h>

namespace stowlark {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// FileListTest shows a folder of six rows, the odd ones files, with nothing selected and the
/// keyboard in the list, and keeps what the list tells.
class FileListTest : public testing::Test {
protected:
    QWidget window;
    BrowsedItemsModel* rows = new BrowsedItemsModel(&window);
    FileList* list = filelistwalk::makeList(window, *rows);
    std::vector<QString> told;

    void SetUp() override {
        rows->setItems(filelistwalk::folderOf(6, 0));
        list->openOnReturn = [](const QModelIndex&) { return false; };
        list->tell = [this](const QString& sentence) { told.push_back(sentence); };
        window.show();
        QApplication::setActiveWindow(&window);
        list->setFocus();
        QApplication::processEvents();
        list->setCurrentIndex(rows->index(1, 0));
        list->selectionModel()->clearSelection();
    }

    void press(const QKeySequence& keys) const {
        const auto combination = keys[0];
        QTest::keyClick(list, combination.key(), combination.keyboardModifiers());
    }

    std::vector<int> selectedRows() const {
        std::vector<int> selected;
        for (const auto& index : list->selectionModel()->selectedRows()) {
            selected.push_back(index.row());
        }
        std::ranges::sort(selected);
        return selected;
    }
};

// Return selects a file, and a screen reader hears it. The keys that move the current row
// leave the selection as it is; Space takes the current row back, and Shift with an arrow
// extends the selection; a key that drops a row Return selected says so.
TEST_F(FileListTest, ASelectionReturnMadeIsToldAndOnlyChoosingKeysChangeIt) {
    struct Case {
        const char* keys;
        std::vector<QKeySequence> after;
        std::vector<int> selected;
        std::vector<QString> told;
    };
    const QString chosen = QStringLiteral("“item-0-1” selected.");
    const QString dropped = QStringLiteral("“item-0-1” no longer selected.");
    const std::vector<Case> cases = {
        {"Down", {QKeySequence(Qt::Key_Down)}, {1}, {chosen}},
        {"Down, Up, End, Home, Page Down",
         {QKeySequence(Qt::Key_Down), QKeySequence(Qt::Key_Up), QKeySequence(Qt::Key_End),
          QKeySequence(Qt::Key_Home), QKeySequence(Qt::Key_PageDown)},
         {1},
         {chosen}},
        {"Control+Down", {QKeySequence(Qt::CTRL | Qt::Key_Down)}, {1}, {chosen}},
        {"Shift+Down", {QKeySequence(Qt::SHIFT | Qt::Key_Down)}, {1, 2}, {chosen}},
        {"Space", {QKeySequence(Qt::Key_Space)}, {}, {chosen, dropped}},
        {"Control+Space", {QKeySequence(Qt::CTRL | Qt::Key_Space)}, {}, {chosen, dropped}},
        {"Down, then Space",
         {QKeySequence(Qt::Key_Down), QKeySequence(Qt::Key_Space)},
         {1, 2},
         {chosen}},
        {"Return on a second file, then Down",
         {QKeySequence(Qt::Key_Down), QKeySequence(Qt::Key_Down), QKeySequence(Qt::Key_Return),
          QKeySequence(Qt::Key_Down)},
         {1, 3},
         {chosen, QStringLiteral("“item-0-3” selected.")}},
    };
    for (const auto& [keys, after, selected, expected] : cases) {
        SCOPED_TRACE(keys);
        list->setCurrentIndex(rows->index(1, 0));
        list->selectionModel()->clearSelection();
        told.clear();
        press(QKeySequence(Qt::Key_Return));
        EXPECT_THAT(selectedRows(), ElementsAre(1));
        for (const auto& key : after) {
            press(key);
        }
        EXPECT_EQ(selectedRows(), selected);
        EXPECT_EQ(told, expected);
    }
}

// Typing a row's name moves to it, as the arrows do, and chooses nothing.
TEST_F(FileListTest, TypingANameMovesWithoutSelecting) {
    QTest::keyClicks(list, QStringLiteral("item-0-4"));
    EXPECT_EQ(list->currentIndex().row(), 4);
    EXPECT_THAT(selectedRows(), IsEmpty());
    EXPECT_THAT(told, IsEmpty());
}

// Rows that Shift with an arrow, clicks or the screen select are not Return's: their changes
// are left to the list's own focus, and rows of a folder left are never told.
TEST_F(FileListTest, OnlyReturnsRowsAreTold) {
    press(QKeySequence(Qt::SHIFT | Qt::Key_Down));
    press(QKeySequence(Qt::SHIFT | Qt::Key_Down));
    EXPECT_THAT(selectedRows(), ElementsAre(1, 2, 3));
    press(QKeySequence(Qt::Key_Return));
    EXPECT_THAT(told, ElementsAre(QStringLiteral("“item-0-3” selected.")));
    told.clear();
    rows->setItems(filelistwalk::folderOf(6, 1));
    QApplication::processEvents();
    list->setCurrentIndex(rows->index(1, 0));
    press(QKeySequence(Qt::SHIFT | Qt::Key_Down));
    press(QKeySequence(Qt::SHIFT | Qt::Key_Down));
    EXPECT_THAT(told, IsEmpty());
}

} // namespace
} // namespace stowlark
