#include "tests/app/screens/restore/FileListWalk.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QProcess>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace stowlark {
namespace {

// With Qt's bridge to the accessibility bus on, as under a screen reader: every reset reaches
// Qt's interfaces as an event, and another process asks the list over the bus about rows of
// every folder while the folders change under it.
TEST(FileListAccessibilityTest, EveryCellAnswersTheBusWhileFoldersChange) {
    // Qt's bridge turns on once the accessibility bus has answered it.
    ASSERT_TRUE(test::waitFor([] { return QAccessible::isActive(); }))
        << "Qt's accessibility bridge is off";
    QProcess asker;
    asker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The list is made by the walk below; the asker looks for it until it appears.
    asker.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(STOWLARK_FILE_LIST_ASKER),
                 QString::number(QCoreApplication::applicationPid())});
    ASSERT_TRUE(asker.waitForStarted());
    bool ready = false;
    QObject::connect(&asker, &QProcess::readyReadStandardOutput,
                     [&] { ready = ready || asker.canReadLine(); });
    filelistwalk::walkFolders(300, [&] {
        // The asker may take a while to find the list on a busy machine: the folders change
        // under its questions only once it asks.
        EXPECT_TRUE(test::waitFor([&] { return ready; })) << "the asker did not find the list";
    });
    asker.closeWriteChannel();
    ASSERT_TRUE(test::waitFor([&] { return asker.state() == QProcess::NotRunning; }));
    const auto said = QString::fromUtf8(asker.readAllStandardOutput());
    EXPECT_EQ(asker.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("asked "))) << said.toStdString();
}

// Without another process asking, the walk itself asks every cell through QAccessible while
// Qt's interfaces see the resets as events.
TEST(FileListAccessibilityTest, EveryCellAnswersWithTheBridgeOn) {
    // Qt's bridge turns on once the accessibility bus has answered it.
    ASSERT_TRUE(test::waitFor([] { return QAccessible::isActive(); }))
        << "Qt's accessibility bridge is off";
    filelistwalk::walkFolders(300);
}

// A screen reader hears nothing more of a folder once it is left: no event comes from one of
// its cells, and the last cell told as focused, which the bridge tells as unfocused at the
// next focus, is never one that no longer answers.
TEST(FileListAccessibilityTest, NoEventComesFromACellOfAFolderLeft) {
    ASSERT_TRUE(test::waitFor([] { return QAccessible::isActive(); }))
        << "Qt's accessibility bridge is off";
    filelistwalk::walkFolders(120);
    const auto& tally = filelistwalk::tally();
    EXPECT_GT(tally.cellEvents, 0) << "no event came from a cell: the list never had the focus";
    std::string dead;
    for (std::size_t shown = 0; shown < std::min<std::size_t>(tally.dead.size(), 8); ++shown) {
        dead += tally.dead[shown] + "; ";
    }
    EXPECT_TRUE(tally.dead.empty())
        << tally.dead.size() << " of " << tally.cellEvents << " events: " << dead;
}

/// Told is one event a screen reader would hear: its kind, and the row of the cell it came
/// from, or -1 for the list itself.
struct Told {
    QAccessible::Event type;
    int row;

    bool operator==(const Told&) const = default;
};

std::vector<Told>& told() {
    static std::vector<Told> events;
    return events;
}

void record(QAccessibleEvent* event) {
    // The bridge carries nothing of a change of the model's rows.
    if (event->type() == QAccessible::TableModelChanged) {
        return;
    }
    QAccessibleInterface* source = event->accessibleInterface();
    auto* cell = source ? source->tableCellInterface() : nullptr;
    told().push_back({event->type(), cell ? cell->rowIndex() : -1});
}

void PrintTo(const Told& event, std::ostream* out) {
    *out << "event " << event.type << " of row " << event.row;
}

/// heard is what was told since the last call, once the event loop has run.
std::vector<Told> heard() {
    QApplication::processEvents();
    auto events = std::move(told());
    told().clear();
    return events;
}

/// askEveryCell asks for every cell of the list, as a screen reader that read its rows.
void askEveryCell(FileList& list) {
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(&list)->tableInterface();
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            (void)table->cellAt(row, column)->text(QAccessible::Name);
        }
    }
}

// An arrow tells the row it moves to as the focus and nothing else, as a list's arrow does:
// the selection moving with it is no news. A folder opened tells its first row, and a folder
// left again the row of the folder left; never the whole list, and nothing of the cells of
// the rows that went. Control-Space on the current row changes its own selection, which is
// told.
TEST(FileListAccessibilityTest, EachKeyTellsTheRowItLeadsToAlone) {
    ASSERT_TRUE(test::waitFor([] { return QAccessible::isActive(); }))
        << "Qt's accessibility bridge is off";
    using E = QAccessible::Event;
    QWidget window;
    auto* rows = new BrowsedItemsModel(&window);
    auto* list = filelistwalk::makeList(window, *rows);
    rows->setItems(filelistwalk::folderOf(6, 0));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list->setFocus();
    list->setCurrentIndex(rows->index(2, 0));
    QApplication::processEvents();
    QAccessible::installUpdateHandler(record);
    told().clear();

    askEveryCell(*list);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_THAT(heard(), testing::ElementsAre(Told{E::Focus, 3}));
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_THAT(heard(), testing::ElementsAre(Told{E::Focus, 2}));

    askEveryCell(*list);
    rows->setItems(filelistwalk::folderOf(9, 1));
    EXPECT_THAT(heard(), testing::ElementsAre(Told{E::Focus, 0}));
    askEveryCell(*list);
    rows->setItems(filelistwalk::folderOf(6, 0));
    list->selectionModel()->setCurrentIndex(rows->index(4, 0), QItemSelectionModel::NoUpdate);
    EXPECT_THAT(heard(), testing::ElementsAre(Told{E::Focus, 4}));

    QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_THAT(heard(), testing::ElementsAre(Told{E::SelectionAdd, 4}));
    QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_THAT(heard(), testing::ElementsAre(Told{E::SelectionRemove, 4}));
    QAccessible::installUpdateHandler(nullptr);
}

} // namespace
} // namespace stowlark
