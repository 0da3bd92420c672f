/*
 * Drives LogView, the log screen, against a model fixture whose history store lives on disk and
 * whose file dialogs are fakes. The view reads the lines of its chosen level off the GUI thread,
 * reports readsLevel while a reading is under way and emits levelShown when one lands, so most
 * tests call read or choose before looking at what is listed. The tests cover filtering by level,
 * the 1000-line cap, new lines inserted as rows without a reset, wrapping of long messages, a
 * read-only editor opened over a row, the accessible tree of the list, and exporting a redacted
 * diagnostics report even if the screen is deleted during the save dialog.
 */
#include "app/screens/log/LogView.hpp"

#include "app/model/BackgroundWork.hpp"
#include "app/screens/log/LogEntriesModel.hpp"

#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/qt/FakeFileDialogs.hpp"
#include "tests/support/qt/PageRendering.hpp"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gmock/gmock.h>
#include <sys/stat.h>

namespace stowlark {
namespace {

using namespace std::chrono_literals;
using test::HistoryBuilder;

// Adds to ModelFixture a locale pinned to en_US and UTC, so times read as in the expected labels,
// and fake dialogs whose chosen file and hooks the export tests set before each call.
class LogViewTest : public test::ModelFixture {
protected:
    test::PinnedLocale locale_{"en_US", "UTC"};
    test::FakeFileDialogs dialogs_;

    /// recordLines writes one line of each level, a minute apart, the error newest.
    void recordLines() {
        // The support folder must exist before the store can create its file in it.
        std::filesystem::create_directories(support);
        // The store is local, so it goes out of scope at return, before any view opens the same
        // file.
        HistoryStore history(support / "history.sqlite");
        // Counting down from 4 puts the levels at 4, 3, 2 and 1 minutes before start in
        // allLogLevels order; with debug, info, warning and error that makes the error the newest
        // line.
        int minutes = 4;
        for (const LogLevel level : allLogLevels) {
            history.record(HistoryBuilder::logEntry(level, start - std::chrono::minutes(minutes--),
                                                    std::string(rawValue(level)) + " line"));
        }
    }

    // Gives the view's entries as plain messages in the order shown, newest first.
    static std::vector<std::string> messages(const LogView& view) {
        std::vector<std::string> shown;
        for (const LogEntry& entry : view.entries()) {
            shown.push_back(entry.message);
        }
        return shown;
    }

    /// read waits until the lines the view is reading, off the GUI thread, are shown.
    static void read(LogView& view) {
        // Passes once the view no longer reads a level; a timeout is recorded as a failure, but
        // the test goes on.
        EXPECT_TRUE(
            test::waitForSignal(&view, &LogView::levelShown, [&] { return !view.readsLevel(); }));
    }

    // Picks a level as a user would. setCurrentIndex does not emit activated, which Qt sends only
    // on user interaction, so it is emitted here by hand.
    static void choose(LogView& view, const QString& label) {
        QComboBox* picker = view.levelPicker();
        const int index = picker->findText(label);
        // findText gives -1 for a label the picker does not offer; the assertion stops the helper
        // there.
        ASSERT_GE(index, 0);
        picker->setCurrentIndex(index);
        emit picker->activated(index);
        // The level's lines are read off the GUI thread.
        read(view);
    }

    /// settle is what a screenshot waits for: the lines read.
    static void settle(QWidget* view) { read(*static_cast<LogView*>(view)); }
};

TEST_F(LogViewTest, TheLevelPickerFiltersTheLinesNewestFirst) {
    recordLines();
    const auto model = makeModel();
    // The factory makes a fresh view for each capture, and settle waits for that view's lines
    // before the picture is taken.
    EXPECT_TRUE(test::writeScreenshots(
        "log",
        [&] {
            auto* view = new LogView(*model, dialogs_);
            view->resize(800, 500);
            return view;
        },
        settle));
    LogView view(*model, dialogs_);
    view.resize(800, 500);
    view.show();
    read(view);
    // The default choice is Normal, the info level, which is why the debug line is hidden below.
    EXPECT_EQ(view.levelPicker()->currentText(), QStringLiteral("Normal"));
    EXPECT_EQ(view.levelPicker()->accessibleName(), QStringLiteral("Log detail level"));
    EXPECT_THAT(messages(view), testing::IsSupersetOf({"error line", "warning line", "info line"}));
    EXPECT_THAT(messages(view), testing::Not(testing::Contains("debug line")));
    // The error was written last, a minute before start, so it heads the list.
    EXPECT_EQ(messages(view).front(), "error line");

    choose(view, QStringLiteral("Errors only"));
    EXPECT_THAT(messages(view), testing::ElementsAre("error line"));
    // The model's roles carry the level in capitals and the error flag, which the row's painting
    // can read.
    const QModelIndex row = view.entriesModel()->index(0);
    EXPECT_EQ(row.data(LogEntriesModel::LevelRole), QStringLiteral("ERROR"));
    EXPECT_TRUE(row.data(LogEntriesModel::IsErrorRole).toBool());

    choose(view, QStringLiteral("Everything"));
    EXPECT_THAT(messages(view), testing::Contains("debug line"));
}

// Opening, the lines are read off the GUI thread, and the list's place says that they are
// being read; a line written meanwhile is shown with them.
TEST_F(LogViewTest, AtOpeningTheLinesAreReadOffTheGuiThreadAndTheirPlaceSaysSo) {
    recordLines();
    const auto model = makeModel();
    LogView view(*model, dialogs_);
    view.resize(800, 500);
    view.show();
    // Right after show the first reading is still running: no entries, the list hidden, and a
    // reading text in its place.
    EXPECT_TRUE(view.readsLevel());
    EXPECT_TRUE(view.entries().empty());
    EXPECT_FALSE(view.entriesList()->isVisible());
    EXPECT_THAT(test::shownTexts(view), testing::Contains(QStringLiteral("Reading the log…")));
    // A line written while the first reading runs, followed by stateChanged, the signal the view
    // gets when the model has changed.
    model->history().record(HistoryBuilder::logEntry(LogLevel::warning, start, "a new warning"));
    emit model->stateChanged();

    read(view);
    EXPECT_TRUE(view.entriesList()->isVisible());
    EXPECT_THAT(test::shownTexts(view),
                testing::Not(testing::Contains(QStringLiteral("Reading the log…"))));
    // The new warning may arrive after the first reading lands, so the test waits for a fourth
    // entry rather than for the reading alone.
    ASSERT_TRUE(test::waitFor([&] { return view.entries().size() == 4; }));
    // The new warning is at start, newer than every line recordLines wrote before start.
    EXPECT_THAT(messages(view),
                testing::ElementsAre("a new warning", "error line", "warning line", "info line"));
    EXPECT_EQ(view.entriesModel()->rowCount(), 4);
}

TEST_F(LogViewTest, AtMostTheNewest1000LinesAreListedAndAModelChangeReloadsThem) {
    std::filesystem::create_directories(support);
    {
        HistoryStore history(support / "history.sqlite");
        for (int index = 0; index < 1005; ++index) {
            history.record(HistoryBuilder::logEntry(LogLevel::info,
                                                    start - std::chrono::seconds(2000 - index),
                                                    "line " + std::to_string(index)));
        }
    }
    const auto model = makeModel();
    LogView view(*model, dialogs_);
    // Warnings and above only, so none of the info lines pass and before is zero.
    choose(view, QStringLiteral("Warnings and errors"));
    const std::size_t before = view.entries().size();
    model->history().record(HistoryBuilder::logEntry(LogLevel::warning, start, "a new warning"));
    // refresh makes the view look for newer lines at the level already chosen.
    model->refresh();
    EXPECT_TRUE(test::waitFor([&] { return view.entries().size() == before + 1; }));
    EXPECT_EQ(view.entries().front().message, "a new warning");
    EXPECT_EQ(view.minimumLevel(), LogLevel::warning) << "the chosen level stays";

    choose(view, QStringLiteral("Normal"));
    // At Normal the 1005 info lines and the warning all pass, yet only the newest 1000 are listed.
    ASSERT_EQ(view.entries().size(), 1000U);
    // Row 0 is the new warning at start and row 1 the newest info line.
    EXPECT_EQ(view.entries()[1].message, "line 1004");
}

TEST_F(LogViewTest, ANewLineJoinsAtTheTopAndTheOldestGoesWithoutRebuildingTheRows) {
    std::filesystem::create_directories(support);
    {
        HistoryStore history(support / "history.sqlite");
        for (int index = 0; index < 1000; ++index) {
            history.record(HistoryBuilder::logEntry(LogLevel::info,
                                                    start - std::chrono::seconds(2000 - index),
                                                    "line " + std::to_string(index)));
        }
    }
    const auto model = makeModel();
    LogView view(*model, dialogs_);
    view.resize(800, 500);
    view.show();
    read(view);
    QListView* list = view.entriesList();
    list->setFocus();
    list->setCurrentIndex(view.entriesModel()->index(3));
    ASSERT_EQ(list->currentIndex().data().toString(), QStringLiteral("line 996"));
    const LogEntriesModel* rows = view.entriesModel();
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    // The count of child widgets before the new line is kept to check later that rows never become
    // widgets.
    const auto widgets = view.findChildren<QWidget*>().size();

    model->history().record(HistoryBuilder::logEntry(LogLevel::error, start, "a new error"));
    model->refresh();
    ASSERT_TRUE(test::waitFor([&] { return inserted.size() == 1; }));
    EXPECT_EQ(resets.size(), 0) << "the rows shown are kept";
    // rowsInserted carries the parent, first and last row: one row inserted at 0.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 0);
    ASSERT_EQ(removed.size(), 1) << "the oldest line goes, beyond 1000";
    EXPECT_EQ(removed[0][1].toInt(), 1000);
    EXPECT_EQ(view.entries().size(), 1000U);
    EXPECT_EQ(view.entries().back().message, "line 1");
    // Insertions and removals shift the current index with its row; a reset would have lost it.
    EXPECT_EQ(list->currentIndex().data().toString(), QStringLiteral("line 996"))
        << "the line read stays current";

    // Another refresh with nothing new adds nothing; another level reads its lines afresh,
    // and neither makes a widget of a row.
    model->refresh();
    // waitForRefresh lets the refresh end and processEvents delivers anything it queued, so a
    // stray insertion would have shown by now.
    ASSERT_TRUE(test::waitForRefresh(*model));
    QApplication::processEvents();
    EXPECT_EQ(inserted.size(), 1);
    choose(view, QStringLiteral("Errors only"));
    EXPECT_THAT(messages(view), testing::ElementsAre("a new error"));
    EXPECT_EQ(view.findChildren<QWidget*>().size(), widgets);
}

TEST_F(LogViewTest, ALongMessageWrapsOntoAsManyLinesAsItNeeds) {
    recordLines();
    {
        HistoryStore history(support / "history.sqlite");
        std::string words;
        for (int index = 0; index < 40; ++index) {
            // 40 repeats of a 31-character phrase make about 1240 characters, far wider than a
            // 600-pixel row.
            words += "restic could not read the pack ";
        }
        // Recorded at start, after every recordLines line, so it is row 0.
        history.record(HistoryBuilder::logEntry(LogLevel::error, start, words));
    }
    const auto model = makeModel();
    EXPECT_TRUE(test::writeScreenshots(
        "log-wrapped",
        [&] {
            auto* view = new LogView(*model, dialogs_);
            view->resize(600, 400);
            return view;
        },
        settle));
    LogView view(*model, dialogs_);
    view.resize(600, 400);
    view.show();
    QListView* list = view.entriesList();
    const auto rowRect = [&](int row) { return list->visualRect(view.entriesModel()->index(row)); };
    // visualRect stays empty until the list lays out its rows; row 3 is the last of the four at
    // Normal.
    ASSERT_TRUE(test::waitFor([&] { return !rowRect(3).isEmpty(); })) << "laid out";
    // Four times the height of a one-line row shows the message took at least four lines at 600
    // pixels.
    EXPECT_GE(rowRect(0).height(), 4 * rowRect(1).height()) << "the long line wraps";
    // A rectangle's bottom is its top plus its height minus one, so plus one means the next row
    // starts right below.
    EXPECT_EQ(rowRect(1).top(), rowRect(0).bottom() + 1) << "rows never overlap";

    const int narrow = rowRect(0).height();
    view.resize(1200, 400);
    // Waiting for the wider row first makes sure the height check runs after the relayout at 1200
    // pixels.
    ASSERT_TRUE(test::waitFor([&] { return rowRect(0).width() > 1000; }));
    ASSERT_TRUE(test::waitFor([&] { return rowRect(0).height() < narrow * 2 / 3; }))
        << "a wider list wraps the line again, onto fewer lines";
}

// A double click, F2 or Return opens the current row's message as text to select, never to
// change; Escape closes it and leaves the list on the row.
TEST_F(LogViewTest, ADoubleClickOrAKeyOpensTheMessageAsTextToSelectButNeverToChange) {
    recordLines();
    const auto model = makeModel();
    LogView view(*model, dialogs_);
    view.resize(800, 500);
    view.show();
    read(view);
    QApplication::setActiveWindow(&view);
    QListView* list = view.entriesList();
    // Row 1 holds the warning line, just behind the error at row 0.
    const QModelIndex row = view.entriesModel()->index(1);
    ASSERT_TRUE(test::waitFor([&] { return !list->visualRect(row).isEmpty(); }));
    // The point lies 100 pixels right of the row's centre, inside the row.
    const QPoint message = list->visualRect(row).center() + QPoint(100, 0);
    for (const auto& [how, open] : std::vector<std::pair<const char*, std::function<void()>>>{
             // A double click is a press and a release, then the second press.
             {"double click",
              [&] {
                  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, message);
                  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, message);
              }},
             {"F2", [&] { QTest::keyClick(list, Qt::Key_F2); }},
             {"Return", [&] { QTest::keyClick(list, Qt::Key_Return); }},
         }) {
        SCOPED_TRACE(how);
        list->setFocus();
        list->setCurrentIndex(row);
        open();
        // An editor closed before goes only at a later turn of the event loop.
        QPointer<QPlainTextEdit> text;
        // The last visible editor with that object name is taken, since one from an earlier round
        // can still be a hidden child.
        for (auto* shown :
             list->findChildren<QPlainTextEdit*>(QStringLiteral("selectableMessage"))) {
            if (shown->isVisible()) {
                text = shown;
            }
        }
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->hasFocus());
        EXPECT_TRUE(text->isReadOnly());
        // A screen reader finds it in the list, named, where Qt's list has only its rows.
        QAccessibleInterface* entries = QAccessible::queryAccessibleInterface(list);
        // The editor's accessible parent is expected as an extra child of the list, after its
        // rows.
        QAccessibleInterface* over = entries->child(entries->childCount() - 1);
        ASSERT_NE(over, nullptr);
        EXPECT_EQ(entries->indexOfChild(over), entries->childCount() - 1);
        EXPECT_EQ(over->parent()->object(), list);
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(text);
        EXPECT_GE(over->indexOfChild(shown), 0);
        EXPECT_EQ(shown->parent()->object(), over->object());
        EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("Message"));
        EXPECT_EQ(text->toPlainText(), QStringLiteral("warning line"));
        // The editor must lie over the row it was opened from, not elsewhere in the list.
        EXPECT_TRUE(list->visualRect(row).contains(text->geometry())) << "over its own row";
        text->selectAll();
        EXPECT_EQ(text->textCursor().selectedText(), QStringLiteral("warning line"));

        QTest::keyClick(text, Qt::Key_Escape);
        EXPECT_TRUE(test::waitFor([&] { return !text || !text->isVisible(); }))
            << "Escape closes it";
        EXPECT_EQ(list->currentIndex(), row);
        // Three rows are listed at Normal, so a count of 3 means the editor's extra child is gone.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->childCount(), 3)
            << "its rows alone once it is closed";
        EXPECT_EQ(messages(view)[1], "warning line") << "nothing changed";
    }
}

TEST_F(LogViewTest, TheEntriesAreOneListWhoseItemsReadAsTheirLines) {
    recordLines();
    const auto model = makeModel();
    LogView view(*model, dialogs_);
    view.resize(800, 500);
    view.show();
    read(view);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.entriesList());
    ASSERT_NE(list, nullptr);
    // The list must read as one List whose children are ListItems.
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Log entries"));
    ASSERT_EQ(list->childCount(), 3);
    // The lines sit one, two and three minutes before start, read in UTC by the pinned locale.
    const QStringList expected = {"error at 7:59:00 AM: error line",
                                  "warning at 7:58:00 AM: warning line",
                                  "info at 7:57:00 AM: info line"};
    for (int index = 0; index < list->childCount(); ++index) {
        SCOPED_TRACE(index);
        QAccessibleInterface* item = list->child(index);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_FALSE(item->state().editable) << "read, never told as something to edit";
        // The narrow no-break space before the day period is made plain so the labels can be
        // compared.
        EXPECT_EQ(item->text(QAccessible::Name).replace(QChar(0x202f), QLatin1Char(' ')),
                  expected[index]);
        // Asking for the same child twice must give the same interface, so an item is not made
        // anew on each query.
        EXPECT_EQ(list->child(index), item) << "one object for each row";
    }
}

TEST_F(LogViewTest, ExportWritesTheRedactedReportOfEveryLevelForItsOwner) {
    recordLines();
    // The destination's folder name holds the word secret, so finding that word in the report
    // would show a path leaked through.
    const auto destination = folderDestination("Home disk", folder / "a secret place");
    configure({destination}, {});
    {
        HistoryStore history(support / "history.sqlite");
        // A debug line naming a file inside that folder, which the report must carry only in
        // redacted form.
        history.record(HistoryBuilder::logEntry(
            LogLevel::debug, start, "Read " + (folder / "a secret place/notes.txt").string()));
    }
    const auto model = makeModel();
    LogView view(*model, dialogs_);
    // Only errors are shown, yet the report must hold every level.
    choose(view, QStringLiteral("Errors only"));

    // No file chosen in the dialog: the proposed name is recorded, nothing is written and no
    // message is shown.
    dialogs_.saveFile = std::nullopt;
    view.exportDiagnostics();
    ASSERT_EQ(dialogs_.proposedNames.size(), 1U);
    EXPECT_EQ(dialogs_.proposedNames[0], QStringLiteral("Stowlark diagnostics.txt"));
    EXPECT_EQ(view.exportMessage(), std::nullopt);

    const auto file = folder / "diagnostics.txt";
    dialogs_.saveFile = QString::fromStdString((file).string());
    view.exportDiagnostics();
    EXPECT_EQ(view.exportMessage(), QStringLiteral("Saved to diagnostics.txt."));
    EXPECT_THAT(test::shownTexts(view),
                testing::Contains(QStringLiteral("Saved to diagnostics.txt.")));
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // 0600 means read and write for the owner only, nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    const std::string report = test::readFile(file);
    EXPECT_THAT(report, testing::HasSubstr("debug line")) << "every level, whatever is shown";
    EXPECT_THAT(report, testing::HasSubstr("info line"));
    EXPECT_THAT(report, testing::Not(testing::HasSubstr("secret")));
    // Even the temporary folder's own path must not appear.
    EXPECT_THAT(report, testing::Not(testing::HasSubstr(folder.path().string())));

    dialogs_.saveFile =
        QString::fromStdString((folder / "no such folder" / "diagnostics.txt").string());
    view.exportDiagnostics();
    EXPECT_EQ(view.exportMessage(), QStringLiteral("Could not save the file."));
}

TEST_F(LogViewTest, WithoutDestinationsTheReportSaysNoneForChecksAndDrills) {
    const auto model = makeModel();
    LogView view(*model, dialogs_);
    dialogs_.saveFile = QString::fromStdString((folder / "diagnostics.txt").string());
    view.exportDiagnostics();
    // With no destinations configured the report writes (none) where checks and drills would be
    // listed.
    EXPECT_THAT(test::readFile(folder / "diagnostics.txt"), testing::HasSubstr("(none)"));
}

TEST_F(LogViewTest, ExportStillWritesWhenTheScreenGoesDuringTheDialog) {
    // Switching sections in the save dialog's own event loop deletes this screen.
    recordLines();
    const auto model = makeModel();
    auto* view = new LogView(*model, dialogs_);
    const QPointer<LogView> watched = view;
    dialogs_.saveFile = QString::fromStdString((folder / "diagnostics.txt").string());
    // whileShown runs while the fake dialog is open, so the view is deleted inside its own
    // exportDiagnostics call.
    dialogs_.whileShown = [&] { delete view; };
    view->exportDiagnostics();
    // The QPointer going null confirms the view really was deleted before the file was written.
    EXPECT_TRUE(watched.isNull());
    EXPECT_THAT(test::readFile(folder / "diagnostics.txt"), testing::HasSubstr("error line"));
}

TEST_F(LogViewTest, OnlyTheLastLevelChosenIsShownAndAClosedScreenTakesNoLines) {
    // Each level is read off the GUI thread: a reading overtaken by a later choice, or whose
    // screen went, arrives to nothing.
    recordLines();
    const auto model = makeModel();
    // Waits until no background work runs anywhere, then delivers posted events so the results'
    // handlers run before the checks.
    const auto settled = [] {
        const bool ended = test::waitFor([] { return BackgroundWork::runningEverywhere() == 0; });
        QCoreApplication::sendPostedEvents();
        return ended;
    };
    LogView view(*model, dialogs_);
    auto* closed = new LogView(*model, dialogs_);
    // Each view gets two picks in a row, so the reading of Errors only is overtaken by the reading
    // of Everything.
    for (LogView* shown : {&view, closed}) {
        QComboBox* picker = shown->levelPicker();
        for (const QString& label : {QStringLiteral("Errors only"), QStringLiteral("Everything")}) {
            const int index = picker->findText(label);
            picker->setCurrentIndex(index);
            emit picker->activated(index);
        }
        EXPECT_TRUE(shown->readsLevel());
    }
    // closed is deleted while its readings are still out.
    delete closed;
    // The spy starts after the picks, so it counts only the readings that land from here on.
    QSignalSpy shown(&view, &LogView::levelShown);
    ASSERT_TRUE(settled());
    // A single levelShown means the overtaken reading arrived to nothing.
    EXPECT_EQ(shown.size(), 1);
    EXPECT_FALSE(view.readsLevel());
    // Everything is the last choice and maps to the debug level.
    EXPECT_EQ(view.minimumLevel(), LogLevel::debug);
    EXPECT_THAT(messages(view), testing::Contains("debug line"));
    EXPECT_EQ(view.entries().size(), static_cast<std::size_t>(view.entriesModel()->rowCount()));
}

} // namespace
} // namespace stowlark
