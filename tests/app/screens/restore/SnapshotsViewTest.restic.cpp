#include "app/screens/restore/SnapshotsView.hpp"

#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/screens/main/RootView.hpp"
#include "app/screens/main/SidebarList.hpp"
#include "app/screens/restore/BrowsedItemsModel.hpp"
#include "app/screens/restore/BrowserModel.hpp"
#include "core/history/HistoryRecords.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/app/screens/restore/RestoreFixture.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QTest>
#include <QTreeView>
#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <unistd.h>

namespace stowlark::test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testing::StartsWith;

class SnapshotsViewTest : public RestoreFixture {
protected:
    std::unique_ptr<SnapshotsView> view;

    void TearDown() override { view.reset(); }

    SnapshotsView& show() {
        view = std::make_unique<SnapshotsView>(*model);
        view->resize(900, 560);
        view->show();
        return *view;
    }

    BrowserModel& browser() const { return view->browser(); }

    template <typename Widget> Widget& child(const char* name) const {
        auto* found = view->findChild<Widget*>(QString::fromLatin1(name));
        if (found == nullptr) {
            throw std::runtime_error(std::string("no widget ") + name);
        }
        return *found;
    }

    QComboBox& destinationPicker() const { return child<QComboBox>("snapshots.destination"); }
    QComboBox& versionPicker() const { return child<QComboBox>("snapshots.version"); }
    QLineEdit& searchField() const { return child<QLineEdit>("snapshots.search"); }
    QTreeView& list() const { return child<QTreeView>("snapshots.list"); }
    QPushButton& restoreButton() const { return child<QPushButton>("snapshots.restore"); }
    QPushButton& backButton() const { return child<QPushButton>("snapshots.back"); }
    QLabel& trail() const { return child<QLabel>("snapshots.trail"); }
    QLabel& status() const { return child<QLabel>("snapshots.status"); }

    /// body is the object name of what the body shows: the list, progress or error.
    QString body() const {
        return view->findChild<QStackedLayout*>(QStringLiteral("snapshots.body"))
            ->currentWidget()
            ->objectName();
    }

    /// settle runs the event loop until no listing or restore is under way.
    bool settle() const {
        const bool settled =
            waitFor([&] { return !browser().isLoading() && !browser().isRestoring(); },
                    std::chrono::minutes(2));
        QCoreApplication::processEvents();
        return settled;
    }

    /// choose picks a picker's row as a user does.
    static void choose(QComboBox& picker, int row) {
        picker.setCurrentIndex(row);
        emit picker.activated(row);
    }

    static void pressReturn(QWidget& widget) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&widget, &press);
    }

    std::vector<QString> rowNames() const {
        std::vector<QString> names;
        const auto* rows = list().model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            names.push_back(rows->index(row, 0).data().toString());
        }
        return names;
    }

    int rowOf(const QString& name) const {
        const auto names = rowNames();
        const auto found = std::ranges::find(names, name);
        if (found == names.end()) {
            throw std::runtime_error("no row " + name.toStdString());
        }
        return static_cast<int>(found - names.begin());
    }

    void openFolder(const QString& name) {
        emit list().doubleClicked(list().model()->index(rowOf(name), 0));
        ASSERT_TRUE(settle());
    }

    /// rowCentre is where a click on the named row lands, in the list's viewport.
    QPoint rowCentre(const QString& name) const {
        return list().visualRect(list().model()->index(rowOf(name), 0)).center();
    }

    /// doubleClick double-clicks the named row as the window system delivers it: a click,
    /// then the second press as a double click.
    void doubleClick(const QString& name) const {
        const QPoint at = rowCentre(name);
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, at);
    }

    /// storedPath is the stored path of the named row.
    std::string storedPath(const QString& name) const {
        return browser().items()[static_cast<std::size_t>(rowOf(name))].storedPath;
    }

    /// select selects rows as a Control-click on each does.
    void select(const std::vector<QString>& names) {
        for (const auto& name : names) {
            list().selectionModel()->select(list().model()->index(rowOf(name), 0),
                                            QItemSelectionModel::Select |
                                                QItemSelectionModel::Rows);
        }
    }
};

TEST_F(SnapshotsViewTest, WithNoDestinationOnlyTheEmptyStateShows) {
    configure({}, {});
    model = makeModel();
    show();
    QCoreApplication::processEvents();
    auto& empty = child<EmptyStateView>("snapshots.empty");
    EXPECT_TRUE(empty.isVisible());
    EXPECT_FALSE(destinationPicker().isVisible());
    EXPECT_FALSE(list().isVisible());
    EXPECT_FALSE(restoreButton().isVisible());
    EXPECT_FALSE(browser().isLoading());
    const auto texts = empty.findChildren<QLabel*>();
    EXPECT_TRUE(std::ranges::any_of(
        texts, [](QLabel* label) { return label->text() == "Nothing to restore yet"; }));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Restore"));
}

TEST_F(SnapshotsViewTest, FirstShowingListsTheFirstDestinationAndItsPickerNamesIt) {
    show();
    // Nothing is listed yet, so the progress indicator stands in for the list.
    EXPECT_EQ(body(), QStringLiteral("snapshots.progress"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(body(), QStringLiteral("snapshots.list"));
    EXPECT_EQ(destinationPicker().count(), 2);
    EXPECT_EQ(destinationPicker().itemText(1), QStringLiteral("Awkward"));
    // Nothing is chosen yet, but the picker names the destination whose versions are listed.
    EXPECT_FALSE(browser().selectedRepositoryID().has_value());
    EXPECT_EQ(destinationPicker().currentIndex(), 0);
    EXPECT_EQ(destinationPicker().currentText(), QStringLiteral("Versions"));
    ASSERT_EQ(versionPicker().count(), 3);
    EXPECT_EQ(versionPicker().currentIndex(), 0);
    EXPECT_EQ(browser().selectedSnapshotID(), browser().snapshots().front().id);
    EXPECT_THAT(rowNames(), ElementsAre("source"));
    EXPECT_FALSE(backButton().isVisible());
    EXPECT_FALSE(trail().isVisible());
    EXPECT_FALSE(status().isVisible());
    EXPECT_FALSE(restoreButton().isEnabled());

    // Choosing the destination already used loads its versions again.
    choose(destinationPicker(), 0);
    EXPECT_TRUE(browser().isLoading());
    EXPECT_EQ(body(), QStringLiteral("snapshots.list"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(destinationPicker().currentIndex(), 0);
    EXPECT_EQ(versionPicker().count(), 3);

    choose(destinationPicker(), 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(versionPicker().count(), 1);
    EXPECT_THAT(rowNames(), ElementsAre("home", "other"));
    // On Linux a picker announces its current row as its name; its label is its own.
    EXPECT_EQ(destinationPicker().accessibleName(), "Destination to restore from");
    EXPECT_EQ(versionPicker().accessibleName(), "Version to restore from");
    const auto accessible = [](QWidget& widget) {
        return QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Name);
    };
    EXPECT_EQ(accessible(searchField()), "Search this backup");
    EXPECT_EQ(accessible(list()), "Files in this backup");
    EXPECT_EQ(restoreButton().accessibleDescription(),
              "Restores into a new folder on your Desktop. Nothing you already have is "
              "replaced.");
}

// In the first-run setup the home folder is backed up and the Desktop lies inside it: the
// restore still goes into a new folder there, and the footer names it.
TEST_F(SnapshotsViewTest, TheVersionPickedIsTheVersionRestoredAndTheFooterSaysWhere) {
    show();
    ASSERT_TRUE(settle());
    openFolder("source");
    select({"a.txt"});
    ASSERT_TRUE(restoreButton().isEnabled());
    // The arrows choose on the picker itself, so that Return there has nothing left to do.
    QApplication::setActiveWindow(view.get());
    versionPicker().setFocus();
    QTest::keyClick(&versionPicker(), Qt::Key_Down);
    QTest::keyClick(&versionPicker(), Qt::Key_Down);
    EXPECT_EQ(browser().selectedSnapshotID(), browser().snapshots().back().id);
    // Until the version picked is open, the rows on show are another version's.
    EXPECT_FALSE(restoreButton().isEnabled());
    // Return confirms the version, and is answered once the version shows.
    auto* announcer = view->findChild<LiveAnnouncer*>();
    ASSERT_NE(announcer, nullptr);
    QTest::keyClick(&versionPicker(), Qt::Key_Return);
    EXPECT_TRUE(browser().isLoading());
    EXPECT_EQ(announcer->lastSentence(), "");
    ASSERT_TRUE(settle());
    EXPECT_EQ(announcer->lastSentence(),
              "Showing the version of " + versionPicker().currentText() + ".");
    EXPECT_EQ(browser().currentSnapshot()->id, browser().snapshots().back().id);
    openFolder("source");
    EXPECT_THAT(rowNames(), ElementsAre("a.txt"));
    select({"a.txt"});
    ASSERT_TRUE(restoreButton().isEnabled());

    restoreButton().click();
    EXPECT_FALSE(restoreButton().isEnabled());
    ASSERT_TRUE(settle());
    const auto made = restoreFolders();
    ASSERT_THAT(made, SizeIs(1));
    EXPECT_THAT(made.front().filename().string(), StartsWith("Stowlark Restore "));
    const auto files = filesUnder(made.front());
    ASSERT_THAT(files, SizeIs(1));
    EXPECT_EQ(readFile(files.front()), "one");
    EXPECT_TRUE(status().isVisible());
    EXPECT_EQ(status().text().toStdString(),
              "Restored 1 item to " + made.front().filename().string() + ".");
    EXPECT_TRUE(restoreButton().isEnabled());
}

// A row selected and then left behind stays selected, out of sight: "Restore selected…" would
// restore nothing here, so it is offered only where a selected row shows.
TEST_F(SnapshotsViewTest, ASelectionOutOfSightOffersNoRestore) {
    show();
    ASSERT_TRUE(settle());
    openFolder("source");
    select({"a.txt"});
    ASSERT_TRUE(restoreButton().isEnabled());
    backButton().click();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(browser().selection().empty());
    EXPECT_TRUE(list().selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(restoreButton().isEnabled());
    openFolder("source");
    EXPECT_TRUE(restoreButton().isEnabled());
}

TEST_F(SnapshotsViewTest, LeavingTheScreenLetsARunningRestoreFinishAndBeRecorded) {
    show();
    ASSERT_TRUE(settle());
    openFolder("source");
    select({"a.txt"});
    restoreButton().click();
    ASSERT_TRUE(browser().isRestoring());
    view.reset();

    const auto restores = [&] { return model->history().recentRuns(10, std::nullopt); };
    ASSERT_TRUE(waitFor([&] { return !restores().empty(); }, std::chrono::minutes(2)));
    EXPECT_EQ(restores().front().kind, RunKind::restore);
    EXPECT_EQ(restores().front().outcome, RunOutcome::succeeded);
    const auto made = restoreFolders();
    ASSERT_THAT(made, SizeIs(1));
    EXPECT_THAT(filesUnder(made.front()), SizeIs(1));
}

TEST_F(SnapshotsViewTest, ReturnInTheSearchFieldSearchesAndNeverRestores) {
    show();
    choose(destinationPicker(), 1);
    ASSERT_TRUE(settle());
    select({"other"});
    ASSERT_TRUE(restoreButton().isEnabled());

    // An empty field does nothing at all.
    pressReturn(searchField());
    EXPECT_FALSE(browser().isLoading());

    searchField().setText("HIT-00");
    emit searchField().textEdited(searchField().text());
    pressReturn(searchField());
    EXPECT_FALSE(browser().isRestoring());
    ASSERT_TRUE(settle());
    EXPECT_THAT(rowNames(), SizeIs(10));
    EXPECT_EQ(rowNames().front(), "hit-000.txt");
    EXPECT_TRUE(trail().isVisible());
    EXPECT_EQ(trail().text(), "Search: HIT-00");
    EXPECT_THAT(restoreFolders(), IsEmpty());
    EXPECT_FALSE(status().isVisible());
}

// A search says how many rows match as its hits arrive, naming the query searched, and that
// it stopped at its limit.
TEST_F(SnapshotsViewTest, ASearchSaysHowManyMatched) {
    show();
    choose(destinationPicker(), 1);
    ASSERT_TRUE(settle());
    auto* announcer = view->findChild<LiveAnnouncer*>();
    ASSERT_NE(announcer, nullptr);
    for (const auto& [query, told] :
         {std::pair{"no such name", "No files match “no such name”."},
          std::pair{"HIT-00", "10 files match “HIT-00”."},
          std::pair{"summary", "1 file matches “summary”."},
          std::pair{"hit-", "The first 200 files that match “hit-” are listed."},
          std::pair{"   ", "No files match “   ”."}}) {
        SCOPED_TRACE(query);
        searchField().setText(QString::fromUtf8(query));
        emit searchField().textEdited(searchField().text());
        pressReturn(searchField());
        ASSERT_TRUE(settle());
        EXPECT_EQ(announcer->lastSentence(), QString::fromUtf8(told));
    }
}

TEST_F(SnapshotsViewTest, SelectionSpansRowsAndKeepsRowsNoLongerShown) {
    show();
    choose(destinationPicker(), 1);
    ASSERT_TRUE(settle());
    openFolder("home");
    openFolder("Documents");
    select({"a.txt", "B.txt", "REPORTS"});
    ASSERT_THAT(browser().selection(), SizeIs(3));
    list().selectionModel()->select(list().model()->index(rowOf("B.txt"), 0),
                                    QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    EXPECT_THAT(browser().selection(), SizeIs(2));

    // A folder opened keeps the selection of the rows left behind, which are not restored
    // from inside it; the folder opened is itself no longer selected, lest it be restored
    // whole by a user who went in to pick from it.
    openFolder("REPORTS");
    EXPECT_THAT(browser().selection(), SizeIs(1));
    EXPECT_TRUE(list().selectionModel()->selectedRows().isEmpty());
    restoreButton().click();
    ASSERT_TRUE(settle());
    EXPECT_THAT(restoreFolders(), IsEmpty());
    EXPECT_FALSE(status().isVisible());

    // Back lists the parent again, with its rows still selected.
    backButton().click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(trail().text(), "Documents");
    EXPECT_EQ(list().selectionModel()->selectedRows().size(), 1);
    restoreButton().click();
    ASSERT_TRUE(settle());
    const auto made = restoreFolders();
    ASSERT_THAT(made, SizeIs(1));
    EXPECT_THAT(filesUnder(made.front()), SizeIs(1));
    EXPECT_EQ(status().text().toStdString(),
              "Restored 1 item to " + made.front().filename().string() + ".");
}

TEST_F(SnapshotsViewTest, FooterFollowsTheTrailAndRowsOpenOnlyFolders) {
    show();
    choose(destinationPicker(), 1);
    ASSERT_TRUE(settle());
    openFolder("home");
    EXPECT_TRUE(backButton().isVisible());
    EXPECT_EQ(trail().text(), "home");
    emit list().doubleClicked(list().model()->index(rowOf("Documents"), 0));
    // While the folder is read the list stays on screen.
    EXPECT_TRUE(browser().isLoading());
    EXPECT_EQ(body(), QStringLiteral("snapshots.list"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(trail().text(), "Documents");

    const auto rows = rowNames();
    for (const char* name : {"link", "a.txt"}) {
        SCOPED_TRACE(name);
        emit list().doubleClicked(list().model()->index(rowOf(name), 0));
        EXPECT_FALSE(browser().isLoading());
        EXPECT_EQ(rowNames(), rows);
    }
    const auto link = list().model()->index(rowOf("link"), 0);
    EXPECT_EQ(link.data(Qt::AccessibleTextRole), "File link");
    EXPECT_EQ(link.siblingAtColumn(1).data(), QVariant());
    const auto folder = list().model()->index(rowOf("REPORTS"), 1);
    EXPECT_EQ(folder.data(), QVariant());
    EXPECT_EQ(folder.siblingAtColumn(0).data(Qt::AccessibleDescriptionRole),
              "Press Return or double-click to open");

    // Control-[ steps back like the button.
    const auto shortcuts = view->findChildren<QShortcut*>();
    const auto back =
        std::ranges::find(shortcuts, QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), &QShortcut::key);
    ASSERT_NE(back, shortcuts.end());
    emit(*back)->activated();
    ASSERT_TRUE(settle());
    EXPECT_EQ(trail().text(), "home");
    backButton().click();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(backButton().isVisible());
    EXPECT_THAT(rowNames(), ElementsAre("home", "other"));
}

TEST_F(SnapshotsViewTest, AFailedListingShowsTheErrorUntilAVersionOpens) {
    credentials->deleteSecret(SecretKind::repositoryPassword, versions.id);
    show();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(browser().errorMessage());
    EXPECT_EQ(body(), QStringLiteral("snapshots.error"));
    auto& error = child<EmptyStateView>("snapshots.error");
    const auto labels = error.findChildren<QLabel*>();
    for (const char* text : {"Could not read the backup", browser().errorMessage()->c_str()}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(std::ranges::any_of(
            labels, [&](QLabel* label) { return label->text() == QString::fromUtf8(text); }));
    }
    // The header stays usable: another destination loads and its version clears the error.
    choose(destinationPicker(), 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(body(), QStringLiteral("snapshots.list"));
    EXPECT_THAT(rowNames(), ElementsAre("home", "other"));
}

TEST_F(SnapshotsViewTest, Screenshots) {
    const auto idle = [](const BrowserModel& browsing) {
        return waitFor([&] { return !browsing.isLoading() && !browsing.isRestoring(); },
                       std::chrono::minutes(2));
    };
    EXPECT_TRUE(writeScreenshots("restore-screen", [&]() -> QWidget* {
        auto* screen = new SnapshotsView(*model);
        screen->resize(780, 520);
        auto& browsing = screen->browser();
        browsing.setSelectedRepositoryID(awkward.id);
        browsing.loadSnapshots(*model, BrowserModel::Asker::user);
        idle(browsing);
        for (const char* name : {"home", "Documents"}) {
            const auto found = std::ranges::find(browsing.items(), name, &BrowsedItem::name);
            if (found != browsing.items().end()) {
                browsing.open(*found);
                idle(browsing);
            }
        }
        const auto& items = browsing.items();
        browsing.setSelection({items.at(0).storedPath, items.at(2).storedPath});
        browsing.restoreSelected(*model);
        idle(browsing);
        return screen;
    }));
    EXPECT_TRUE(writeScreenshots("restore-screen-error", [&]() -> QWidget* {
        credentials->deleteSecret(SecretKind::repositoryPassword, versions.id);
        auto* screen = new SnapshotsView(*model);
        screen->resize(780, 520);
        idle(screen->browser());
        return screen;
    }));
}

TEST_F(SnapshotsViewTest, OpeningAFolderNeverSelectsItAndKeepsWhatWasChosen) {
    // Each way a user opens a folder: a double click, or Return on the focused row.
    const std::vector<std::pair<const char*, bool>> ways = {{"double click", true},
                                                            {"Return", false}};
    for (const auto& [way, byMouse] : ways) {
        SCOPED_TRACE(way);
        show();
        choose(destinationPicker(), 1);
        ASSERT_TRUE(settle());
        ASSERT_THAT(rowNames(), ElementsAre("home", "other"));
        // "other" was chosen with a Control-click before the user went into "home".
        QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::ControlModifier,
                          rowCentre("other"));
        const auto other = storedPath("other");
        const auto homeFolder = storedPath("home");
        ASSERT_EQ(browser().selection(), std::set<std::string>{other});

        if (byMouse) {
            doubleClick("home");
        } else {
            list().setFocus();
            list().setCurrentIndex(list().model()->index(rowOf("home"), 0));
            QTest::keyClick(&list(), Qt::Key_Return);
        }
        ASSERT_TRUE(settle());
        EXPECT_EQ(trail().text(), "home");
        EXPECT_EQ(browser().selection(), std::set<std::string>{other});
        EXPECT_THAT(restoreFolders(), IsEmpty()) << "opening a folder restored something";

        // Back at the top level only "other" is selected, and the restore takes only it.
        backButton().click();
        ASSERT_TRUE(settle());
        EXPECT_FALSE(browser().selection().contains(homeFolder));
        const auto selected = list().selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.front().row(), rowOf("other"));
        view.reset();
    }
}

// Return does what the control the keyboard is on does, and only "Restore selected…" restores:
// two files chosen stay unrestored while Return lands on a picker (which says which version
// shows), the search field, a row or Back. During the restore the status line keeps the
// keyboard, so a second Return goes nowhere, and the keyboard is back on the button at the end.
TEST_F(SnapshotsViewTest, ReturnDoesWhatTheFocusedControlDoesAndOnlyTheButtonRestores) {
    show();
    QApplication::setActiveWindow(view.get());
    choose(destinationPicker(), 1);
    ASSERT_TRUE(settle());
    openFolder("home");
    openFolder("Documents");
    auto* announcer = view->findChild<LiveAnnouncer*>();
    ASSERT_NE(announcer, nullptr);
    const auto swept = std::set<std::string>{storedPath("a.txt"), storedPath("B.txt")};
    const auto version = browser().selectedSnapshotID();

    struct Case {
        const char* control;
        std::function<void()> focus;
        const char* trail;
        std::set<std::string> selection;
        const char* focusAfter;
        const char* told;
        std::size_t restores;
    };
    const auto onRow = [&](const char* name) {
        return [this, name] {
            list().setFocus();
            list().selectionModel()->setCurrentIndex(
                list().model()->index(rowOf(QString::fromLatin1(name)), 0),
                QItemSelectionModel::NoUpdate);
        };
    };
    auto withLink = swept;
    withLink.insert(storedPath("link"));
    const std::vector<Case> cases = {
        {"version picker", [&] { versionPicker().setFocus(); }, "Documents", swept,
         "snapshots.version", "Showing the version of ", 0},
        {"destination picker", [&] { destinationPicker().setFocus(); }, "Documents", swept,
         "snapshots.destination", "Showing the version of ", 0},
        {"empty search field", [&] { searchField().setFocus(); }, "Documents", swept,
         "snapshots.search", "", 0},
        {"file row not selected", onRow("link"), "Documents", withLink, "snapshots.list",
         "“link” selected.", 0},
        {"file row selected", onRow("a.txt"), "Documents", swept, "snapshots.list",
         "“a.txt” selected.", 0},
        {"folder row", onRow("REPORTS"), "REPORTS", swept, "snapshots.list", "", 0},
        {"Back", [&] { backButton().setFocus(); }, "home", swept, "snapshots.list", "", 0},
        {"Restore selected…", [&] { restoreButton().setFocus(); }, "Documents", swept,
         "snapshots.restore", "Restored 2 items to ", 1},
    };
    for (const auto& [control, focus, trailAfter, selection, focusAfter, told, restores] : cases) {
        SCOPED_TRACE(control);
        if (trail().text() == "REPORTS") {
            backButton().click();
            ASSERT_TRUE(settle());
        }
        if (trail().text() == "home") {
            openFolder("Documents");
        }
        browser().setSelection(swept);
        const auto made = restoreFolders().size();
        const auto toldBefore = announcer->lastSentence();
        focus();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (browser().isRestoring()) {
            // The line that tells the restore holds the keyboard, and Return on it does nothing.
            EXPECT_EQ(QApplication::focusWidget(), &status());
            EXPECT_EQ(status().text(), "Restoring…");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_EQ(trail().text(), "Documents");
        }
        ASSERT_TRUE(settle());
        EXPECT_EQ(trail().text(), QString::fromLatin1(trailAfter));
        EXPECT_EQ(browser().selection(), selection);
        EXPECT_EQ(browser().selectedSnapshotID(), version);
        EXPECT_EQ(restoreFolders().size(), made + restores);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(focusAfter));
        if (*told == '\0') {
            EXPECT_EQ(announcer->lastSentence(), toldBefore);
        } else {
            EXPECT_THAT(announcer->lastSentence().toStdString(), StartsWith(told));
        }
    }
}

// Tab and Shift+Tab walk every control of the screen, in the window with its sidebar, and
// leave the screen for the sidebar: none is a trap.
TEST_F(SnapshotsViewTest, TabReachesEveryControlAndLeavesTheScreen) {
    RootView root(*model);
    root.resize(1100, 640);
    root.show();
    root.activateWindow();
    root.select(Tab::snapshots);
    QCoreApplication::processEvents();
    auto* screen = root.findChild<SnapshotsView*>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor(
        [&] { return !screen->browser().isLoading() && !screen->browser().items().empty(); },
        std::chrono::minutes(1)));
    QCoreApplication::processEvents();
    auto* list = screen->findChild<QTreeView*>(QStringLiteral("snapshots.list"));
    // Inside a folder with a file selected, Back and "Restore selected…" are both offered.
    emit list->doubleClicked(list->model()->index(0, 0));
    ASSERT_TRUE(waitFor(
        [&] { return !screen->browser().isLoading() && !screen->browser().breadcrumbs().empty(); },
        std::chrono::minutes(1)));
    QCoreApplication::processEvents();
    list->selectionModel()->select(list->model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCoreApplication::processEvents();

    const std::vector<QString> controls = {"snapshots.destination", "snapshots.version",
                                           "snapshots.search",      "snapshots.list",
                                           "snapshots.back",        "snapshots.restore"};
    for (const auto& [direction, key] : std::vector<std::pair<const char*, Qt::KeyboardModifiers>>{
             {"Tab", Qt::NoModifier}, {"Shift+Tab", Qt::ShiftModifier}}) {
        SCOPED_TRACE(direction);
        root.sidebar()->setFocus();
        std::set<QString> reached;
        bool leftAndCameBack = false;
        for (int press = 0; press < 20 && !leftAndCameBack; ++press) {
            QWidget* before = QApplication::focusWidget();
            QTest::keyClick(before, Qt::Key_Tab, key);
            QWidget* now = QApplication::focusWidget();
            ASSERT_NE(now, nullptr);
            ASSERT_NE(now, before) << "focus stuck on " << before->objectName().toStdString();
            reached.insert(now->objectName());
            leftAndCameBack = now == root.sidebar() && press > 0;
        }
        EXPECT_TRUE(leftAndCameBack) << "focus never came back to the sidebar";
        for (const auto& control : controls) {
            EXPECT_TRUE(reached.contains(control)) << control.toStdString();
        }
    }
}

// Back lands on the folder just left, as file managers do, from Control-[ in the list or from
// the button, also when the step reaches the top level and the button goes; nothing more is
// selected for restoring.
TEST_F(SnapshotsViewTest, BackPutsTheFocusOnTheFolderJustLeft) {
    show();
    QApplication::setActiveWindow(view.get());
    choose(destinationPicker(), 1);
    ASSERT_TRUE(settle());
    for (const char* folder : {"home", "Documents", "REPORTS"}) {
        openFolder(QString::fromLatin1(folder));
    }
    const auto shortcuts = view->findChildren<QShortcut*>();
    const auto backKey =
        std::ranges::find(shortcuts, QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), &QShortcut::key);
    ASSERT_NE(backKey, shortcuts.end());
    struct Step {
        bool byButton;
        const char* lands;
    };
    for (const auto& [byButton, lands] :
         {Step{false, "REPORTS"}, Step{true, "Documents"}, Step{true, "home"}}) {
        SCOPED_TRACE(std::string(byButton ? "button" : "Control-[") + " to " + lands);
        const auto selected = browser().selection();
        if (byButton) {
            backButton().setFocus();
            backButton().click();
        } else {
            list().setFocus();
            emit(*backKey)->activated();
        }
        ASSERT_TRUE(settle());
        EXPECT_TRUE(list().hasFocus());
        EXPECT_EQ(list().currentIndex().row(), rowOf(QString::fromLatin1(lands)));
        EXPECT_EQ(browser().selection(), selected);
    }
    EXPECT_FALSE(backButton().isVisible());
}

// Back from search hits returns to the list, never to the sidebar that follows the button
// once the top level hides it: on the top-level folder holding the hit the user was on, from
// the button, and from Control-[ in the search field, on the first row.
TEST_F(SnapshotsViewTest, BackFromSearchHitsReturnsToTheList) {
    show();
    QApplication::setActiveWindow(view.get());
    choose(destinationPicker(), 1);
    ASSERT_TRUE(settle());
    const auto shortcuts = view->findChildren<QShortcut*>();
    const auto backKey =
        std::ranges::find(shortcuts, QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), &QShortcut::key);
    ASSERT_NE(backKey, shortcuts.end());
    struct Step {
        const char* query;
        const char* onHit;
        bool byButton;
        const char* lands;
    };
    for (const auto& [query, onHit, byButton, lands] :
         {Step{"notes", "notes.txt", true, "other"}, Step{"HIT-00", nullptr, false, "home"}}) {
        SCOPED_TRACE(query);
        searchField().setText(QString::fromUtf8(query));
        emit searchField().textEdited(searchField().text());
        searchField().setFocus();
        pressReturn(searchField());
        ASSERT_TRUE(settle());
        ASSERT_TRUE(backButton().isVisible());
        if (onHit != nullptr) {
            list().setFocus();
            list().setCurrentIndex(list().model()->index(rowOf(QString::fromUtf8(onHit)), 0));
        }
        if (byButton) {
            backButton().setFocus();
            backButton().click();
        } else {
            emit(*backKey)->activated();
        }
        ASSERT_TRUE(settle());
        EXPECT_FALSE(backButton().isVisible());
        EXPECT_TRUE(list().hasFocus());
        EXPECT_EQ(list().currentIndex().row(), rowOf(QString::fromLatin1(lands)));
    }
}

// Return on a folder with nothing in it says so once its listing arrives; a folder with rows
// says nothing of the kind.
TEST_F(SnapshotsViewTest, AnEmptyFolderSaysSo) {
    show();
    QApplication::setActiveWindow(view.get());
    choose(destinationPicker(), 1);
    ASSERT_TRUE(settle());
    openFolder("home");
    auto* announcer = view->findChild<LiveAnnouncer*>();
    ASSERT_NE(announcer, nullptr);
    for (const auto& [folder, told] :
         {std::pair{"Documents", ""}, std::pair{"empty", "This folder is empty."}}) {
        SCOPED_TRACE(folder);
        list().setFocus();
        list().setCurrentIndex(list().model()->index(rowOf(QString::fromLatin1(folder)), 0));
        pressReturn(list());
        ASSERT_TRUE(settle());
        EXPECT_EQ(trail().text(), QString::fromLatin1(folder));
        EXPECT_EQ(announcer->lastSentence(), QString::fromUtf8(told));
    }
}

/// FreshDestinations are two destinations without a backup yet, "Fresh" and "Other", backed up
/// by hand from the Documents folder of the home folder.
class FreshDestinationsTest : public SnapshotsViewTest {
protected:
    Repository fresh = folderDestination("Fresh", folder / "fresh");
    Repository other = folderDestination("Other", folder / "other");
    fs::path documents = home / "Documents";

    void SetUp() override {
        SnapshotsViewTest::SetUp();
        writeFile(documents / "notes.txt", "first\n");
        writeFile(documents / "letters/a.txt", "dear\n");
        auto set = sourceSet("Documents", {fresh.id, other.id}, BackupSchedule::manual());
        set.paths = {documents.string()};
        for (const auto& destination : {fresh, other}) {
            credentials->setSecret("correct horse", SecretKind::repositoryPassword, destination.id);
            driver().initializeRepository(reference(destination));
        }
        configure({fresh, other}, {set});
        model = makeModel();
    }

    ResticDriver driver() const { return ResticDriver(resticExecutable, folder / "cache"); }
    ResticRepositoryReference reference(const Repository& destination) const {
        return RepositoryResolver(credentials).reference(destination);
    }

    /// backUp backs up into the destination as Back up now does and waits for its end.
    bool backUp(const Repository& destination) const {
        model->backUpNow(destination);
        return waitFor([&] { return model->state().activity.empty(); }, std::chrono::minutes(2));
    }

    /// waitForVersions waits until the version picker lists that many versions and nothing is
    /// being read.
    bool waitForVersions(int count) const {
        return waitFor([&] { return versionPicker().count() == count && !browser().isLoading(); },
                       std::chrono::minutes(2));
    }
};

// A first backup made while the Restore section is open shows its version there with no step
// by hand. A later one joins the picker and leaves the user where they were: the version open,
// the folder, the selection and the control with the keyboard. A backup into the destination
// not shown changes nothing here.
TEST_F(FreshDestinationsTest, ABackupEndingWhileTheSectionIsOpenJoinsItsVersionsWhereTheUserIs) {
    show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(settle());
    EXPECT_EQ(destinationPicker().currentText(), QStringLiteral("Fresh"));
    EXPECT_EQ(versionPicker().count(), 0);

    ASSERT_TRUE(backUp(fresh));
    ASSERT_TRUE(waitForVersions(1));
    EXPECT_EQ(browser().selectedSnapshotID(), browser().snapshots().front().id);
    EXPECT_THAT(rowNames(), ElementsAre("Documents"));

    openFolder("Documents");
    select({"notes.txt"});
    list().setFocus();
    const auto opened = browser().selectedSnapshotID();
    const auto selection = browser().selection();
    ASSERT_THAT(selection, SizeIs(1));

    ASSERT_TRUE(backUp(other));
    ASSERT_TRUE(settle());
    EXPECT_EQ(versionPicker().count(), 1);

    writeFile(documents / "notes.txt", "second\n");
    ASSERT_TRUE(backUp(fresh));
    ASSERT_TRUE(waitForVersions(2));
    EXPECT_EQ(browser().selectedSnapshotID(), opened);
    EXPECT_EQ(versionPicker().currentIndex(), 1) << "the version open is now the older one";
    EXPECT_EQ(trail().text(), QStringLiteral("Documents"));
    EXPECT_EQ(body(), QStringLiteral("snapshots.list"));
    EXPECT_EQ(browser().selection(), selection);
    EXPECT_EQ(QApplication::focusWidget(), &list());
}

// A version made elsewhere (another computer backing up into the same place) is listed when
// the user asks for a refresh, as View → Refresh does.
TEST_F(FreshDestinationsTest, TheRefreshCommandListsVersionsMadeElsewhere) {
    show();
    ASSERT_TRUE(settle());
    choose(destinationPicker(), 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(versionPicker().count(), 0);

    driver().backup(reference(other), {documents.string()}, {}, {}, "elsewhere", false, false);
    model->requestRefresh();
    ASSERT_TRUE(waitForVersions(1));
    EXPECT_EQ(destinationPicker().currentText(), QStringLiteral("Other"));
    EXPECT_THAT(rowNames(), ElementsAre("Documents"));
}

/// LongFolderTest is a destination whose one version holds a folder "Long" of more rows than
/// the list takes in a turn: a folder "inner" and, after it, files numbered from 0.
class LongFolderTest : public SnapshotsViewTest {
protected:
    static constexpr std::size_t files = 2 * BrowsedItemsModel::rowsPerTurn + 6;
    Repository longer = folderDestination("Long", folder / "long-repository");
    fs::path longFolder = home / "Long";

    void SetUp() override {
        SnapshotsViewTest::SetUp();
        writeFile(longFolder / "inner" / "deep.txt", "deep\n");
        for (std::size_t file = 0; file < files; ++file) {
            const auto path = longFolder / fmt::format("f-{:05}.txt", file);
            const int descriptor =
                ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ASSERT_GE(descriptor, 0) << path;
            ::close(descriptor);
        }
        credentials->setSecret("correct horse", SecretKind::repositoryPassword, longer.id);
        ResticDriver driver(resticExecutable, folder / "cache");
        const auto reference = RepositoryResolver(credentials).reference(longer);
        driver.initializeRepository(reference);
        driver.backup(reference, {longFolder.string()}, {}, {}, "long-host", false, false);
        configure({longer}, {});
        model = makeModel();
    }

    /// waitForRows runs the event loop until the list holds that many rows and nothing is
    /// read; while the rows come, no row may be current, since each slice ends the cells a
    /// screen reader was told of.
    bool waitForRows(std::size_t rows, bool& currentWhileComing) const {
        return waitFor(
            [&] {
                const auto shown = static_cast<std::size_t>(list().model()->rowCount());
                if (shown < rows && list().currentIndex().isValid() && shown > 0 &&
                    browser().items().size() == rows) {
                    currentWhileComing = true;
                }
                return shown == rows && !browser().isLoading();
            },
            std::chrono::minutes(2));
    }
};

// A folder longer than a turn's rows, opened with Return from the list, arrives whole and in
// order, with its first row current once every row is in. A row chosen far down it is chosen
// again when Back returns to it, and enables the restore.
TEST_F(LongFolderTest, ALongFolderArrivesWholeWithItsChoiceAndItsCurrentRow) {
    show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(settle());
    ASSERT_THAT(rowNames(), ElementsAre("Long"));
    list().setFocus();
    list().setCurrentIndex(list().model()->index(0, 0));
    pressReturn(list());
    bool currentWhileComing = false;
    ASSERT_TRUE(waitForRows(files + 1, currentWhileComing));
    EXPECT_FALSE(currentWhileComing);
    ASSERT_TRUE(waitFor([&] { return list().currentIndex().isValid(); }));
    EXPECT_EQ(list().currentIndex().row(), 0);
    EXPECT_TRUE(list().hasFocus());
    const auto names = rowNames();
    ASSERT_EQ(names.size(), files + 1);
    EXPECT_EQ(names.front(), QStringLiteral("inner"));
    for (std::size_t file = 0; file < files; ++file) {
        ASSERT_EQ(names[file + 1], QString::fromStdString(fmt::format("f-{:05}.txt", file)));
    }

    const QString far = QString::fromStdString(fmt::format("f-{:05}.txt", files - 2));
    select({far, QStringLiteral("f-00001.txt")});
    ASSERT_THAT(browser().selection(), SizeIs(2));
    EXPECT_TRUE(restoreButton().isEnabled());
    openFolder("inner");
    EXPECT_FALSE(restoreButton().isEnabled());
    backButton().click();
    ASSERT_TRUE(waitForRows(files + 1, currentWhileComing));
    EXPECT_FALSE(currentWhileComing);
    QStringList chosen;
    for (const auto& row : list().selectionModel()->selectedRows()) {
        chosen.append(row.data().toString());
    }
    chosen.sort();
    EXPECT_EQ(chosen, QStringList({QStringLiteral("f-00001.txt"), far}));
    EXPECT_TRUE(restoreButton().isEnabled());
    // Back puts the focus on the folder just left, which the first slice holds.
    EXPECT_EQ(list().currentIndex().row(), rowOf(QStringLiteral("inner")));
}

} // namespace
} // namespace stowlark::test
