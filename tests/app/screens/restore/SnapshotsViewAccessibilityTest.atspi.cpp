#include "app/screens/restore/BrowserModel.hpp"
#include "app/screens/restore/SnapshotsView.hpp"
#include "tests/app/screens/restore/RestoreFixture.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

/// heard are the events the screen told a screen reader, each as its kind and where it came
/// from: "focus row 3", "state snapshots.restore".
std::vector<std::string>& heard() {
    static std::vector<std::string> events;
    return events;
}

void record(QAccessibleEvent* event) {
    // The bridge carries nothing of a change of the model's rows.
    if (event->type() == QAccessible::TableModelChanged) {
        return;
    }
    std::string kind;
    switch (event->type()) {
    case QAccessible::Focus:
        kind = "focus";
        break;
    case QAccessible::StateChanged:
        kind = "state";
        break;
    case QAccessible::NameChanged:
        kind = "name";
        break;
    case QAccessible::SelectionAdd:
        kind = "selection add";
        break;
    case QAccessible::SelectionRemove:
        kind = "selection remove";
        break;
    default:
        kind = "event " + std::to_string(event->type());
        break;
    }
    QAccessibleInterface* source = event->accessibleInterface();
    if (auto* cell = source ? source->tableCellInterface() : nullptr) {
        heard().push_back(kind + " row " + std::to_string(cell->rowIndex()));
        return;
    }
    const QObject* object = source ? source->object() : nullptr;
    heard().push_back(kind + " " + (object ? object->objectName().toStdString() : "?"));
}

class SnapshotsViewAccessibilityTest : public RestoreFixture {};

// A key that only moves in the file list tells the row it leads to and nothing else: no
// control's state or name changes as the arrows move, whatever is chosen. Space chooses the
// current row, and "Restore selected…" is enabled once, as the choice is made. Each key's
// events are those before the next key; a last Down closes the walk, so that nothing a key
// tells later than its own turn goes unseen.
TEST_F(SnapshotsViewAccessibilityTest, AKeyThatMovesInTheFileListTellsTheRowAlone) {
    // Qt's bridge turns on once the accessibility bus has answered it.
    ASSERT_TRUE(waitFor([] { return QAccessible::isActive(); }))
        << "Qt's accessibility bridge is off";
    SnapshotsView view(*model);
    view.resize(900, 640);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto& browser = view.browser();
    auto* destinations = view.findChild<QComboBox*>(QStringLiteral("snapshots.destination"));
    auto* list = view.findChild<QTreeView*>(QStringLiteral("snapshots.list"));
    auto* restore = view.findChild<QPushButton*>(QStringLiteral("snapshots.restore"));
    const auto settled = [&] { return !browser.isLoading(); };
    ASSERT_TRUE(waitFor(settled, std::chrono::minutes(2)));
    destinations->setCurrentIndex(1);
    emit destinations->activated(1);
    ASSERT_TRUE(waitFor(settled, std::chrono::minutes(2)));
    for (const char* folder : {"home", "Documents"}) {
        const auto rows = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole,
                                               QString::fromLatin1(folder), 1, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1) << folder;
        emit list->doubleClicked(rows.front());
        ASSERT_TRUE(waitFor([&] { return settled() && browser.breadcrumbs().back() == folder; },
                            std::chrono::minutes(2)));
    }
    const int last = list->model()->rowCount() - 1;
    ASSERT_GE(last, 5);
    list->setFocus();
    list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                            QItemSelectionModel::NoUpdate);
    QApplication::processEvents();
    ASSERT_TRUE(browser.selection().empty());
    ASSERT_FALSE(restore->isEnabled());

    struct Step {
        const char* key;
        Qt::Key pressed;
        std::vector<std::string> told;
    };
    const auto row = [](int number) { return "focus row " + std::to_string(number); };
    const std::vector<Step> steps = {
        {"Down", Qt::Key_Down, {row(1)}},
        {"Down", Qt::Key_Down, {row(2)}},
        {"Up", Qt::Key_Up, {row(1)}},
        {"End", Qt::Key_End, {row(last)}},
        {"Home", Qt::Key_Home, {row(0)}},
        {"Space", Qt::Key_Space, {"state snapshots.restore", "selection add row 0"}},
        {"Down", Qt::Key_Down, {row(1)}},
        {"Down", Qt::Key_Down, {row(2)}},
        {"End", Qt::Key_End, {row(last)}},
        {"Up", Qt::Key_Up, {row(last - 1)}},
        {"Down, closing the walk", Qt::Key_Down, {row(last)}},
    };
    QAccessible::installUpdateHandler(record);
    std::vector<std::vector<std::string>> told;
    for (const auto& step : steps) {
        heard().clear();
        QTest::keyClick(list, step.pressed);
        // What the key tells at once, and what it posts for the next turn of the event loop.
        QApplication::processEvents();
        told.push_back(heard());
    }
    QAccessible::installUpdateHandler(nullptr);
    for (std::size_t step = 0; step < steps.size(); ++step) {
        SCOPED_TRACE(std::to_string(step) + ": " + steps[step].key);
        EXPECT_EQ(told[step], steps[step].told);
    }
    EXPECT_TRUE(restore->isEnabled());
    EXPECT_EQ(browser.selection().size(), 1U);
}

} // namespace
} // namespace stowlark::test
