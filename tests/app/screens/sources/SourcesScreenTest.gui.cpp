/*
 * Drives the sources screen as a user would, over an AppModel built by ModelFixture with one
 * folder destination, a fake home folder and FakeFileDialogs that answer folder requests with
 * preset paths. Each test builds the screen, acts through buttons, a shortcut, keys or the
 * schedule picker, and waits for drawing with drawn(). It then checks widgets by object name and
 * accessible text, and checks the source sets saved in repositories.json. A change saved in the
 * model draws the page anew, so several tests check that focus, open categories and the picker
 * survive that redraw.
 */
#include "app/screens/sources/SourcesScreen.hpp"

#include "app/screens/kit/CalloutBox.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/kit/LinkButton.hpp"
#include "app/screens/kit/SectionHeader.hpp"
#include "app/screens/onboarding/FullDiskAccessPanel.hpp"
#include "app/screens/sources/DefaultExclusionsSection.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/qt/Drawing.hpp"
#include "tests/support/qt/FakeFileDialogs.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/PageRendering.hpp"
#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QToolButton>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Category = DefaultExcludeCatalog::Category;

class SourcesScreenTest : public ModelFixture {
protected:
    // The fake home sits inside the fixture's folder; SetUp points HOME at it, which is why
    // folders under it are shown from ~.
    std::filesystem::path homeFolder = folder / "home";
    // Vault keeps its backup in folder/vault, so choosing folder itself would enclose it, as the
    // refusal test relies on.
    Repository vault = folderDestination("Vault", folder / "vault");
    // Records each folder request and answers it with the paths in folders; whileShown runs while
    // the dialog is open.
    FakeFileDialogs dialogs;

    void SetUp() override { environment["HOME"] = homeFolder.string(); }
    // Sets the light palette back, so each test starts with the same colours whatever the one
    // before left.
    void TearDown() override { QApplication::setPalette(lightPalette()); }

    // Shows the screen at a fixed size and waits for it to be drawn, so lookups see the laid-out
    // page.
    std::unique_ptr<SourcesScreen> makeScreen(AppModel& model) {
        auto screen = std::make_unique<SourcesScreen>(model, dialogs);
        screen->resize(760, 1000);
        screen->show();
        drawn();
        return screen;
    }

    // Reads the rows in child order, each by its accessible text, such as Backing up /srv/photos.
    static QStringList rowLabels(const QWidget& screen) {
        QStringList labels;
        for (auto* row : screen.findChildren<QWidget*>(QStringLiteral("folderRow"))) {
            labels << accessibleText(row);
        }
        return labels;
    }

    // Null when the page has no source set, and so no schedule picker.
    static QComboBox* picker(const QWidget& screen) {
        return screen.findChild<QComboBox*>(QStringLiteral("schedulePicker"));
    }

    /// choose picks the item as a user does: the selection moves, then the choice is reported.
    static void choose(QComboBox& box, const QString& title) {
        const int index = box.findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        box.setCurrentIndex(index);
        // setCurrentIndex emits only currentIndexChanged; activated, which Qt sends only on user
        // interaction, is emitted by hand so the screen gets both signals in the order a real
        // choice gives them.
        emit box.activated(index);
        drawn();
    }

    // Reads the configuration back from disk, not from the model, so a check passes only once a
    // change is saved.
    std::vector<SourceSet> savedSets() const {
        return RepositoryStore(support / "repositories.json").configuration().sourceSets;
    }
};

TEST_F(SourcesScreenTest, WithoutASourceSetChoosingFoldersCreatesOneBackedUpEveryHour) {
    configure({vault}, {});
    const auto model = makeModel();
    // The screenshot is of a separate page built by the lambda, taken before any folder is chosen.
    EXPECT_TRUE(writeScreenshots("sources-empty", [&] {
        auto* screen = new SourcesScreen(*model, dialogs);
        screen->resize(760, 900);
        return screen;
    }));
    const auto screen = makeScreen(*model);
    auto* empty = screen->findChild<EmptyStateView*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(accessibleText(empty), QStringLiteral("Nothing is being backed up"));
    EXPECT_EQ(empty->actionButton()->text(), QStringLiteral("Choose folders…"));
    // With no source set there is no picker yet, but the default exclusions still show.
    EXPECT_EQ(picker(*screen), nullptr);
    EXPECT_NE(screen->findChild<DefaultExclusionsSection*>(), nullptr);

    // Cancelling asks and changes nothing.
    empty->actionButton()->click();
    // folders is still empty here, so the request goes unanswered; its wording and the choice of
    // several folders are still checked.
    ASSERT_EQ(dialogs.folderRequests.size(), 1u);
    EXPECT_EQ(dialogs.folderRequests[0].message, QStringLiteral("Choose folders to back up"));
    EXPECT_EQ(dialogs.folderRequests[0].prompt, QStringLiteral("Add"));
    EXPECT_TRUE(dialogs.folderRequests[0].multiple);
    EXPECT_THAT(savedSets(), IsEmpty());

    const auto documents = QString::fromStdString((homeFolder / "Documents").string());
    // Two folders, one inside the other, chosen together: neither is refused, and the rows keep
    // the order chosen, home last.
    dialogs.folders = {documents, QString::fromStdString(homeFolder.string())};
    auto* add = screen->findChild<QToolButton*>(QStringLiteral("sources.add"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(accessibleText(add), QStringLiteral("Add folders"));
    EXPECT_EQ(add->toolTip(), QStringLiteral("Choose more folders to back up"));
    add->click();
    drawn();
    EXPECT_EQ(screen->errorAlert(), nullptr);
    EXPECT_EQ(screen->findChild<EmptyStateView*>(), nullptr);
    EXPECT_THAT(rowLabels(*screen),
                ElementsAre("Backing up " + documents,
                            "Backing up " + QString::fromStdString(homeFolder.string())));
    ASSERT_NE(picker(*screen), nullptr);
    // A set created this way is backed up hourly, the first choice.
    EXPECT_EQ(picker(*screen)->currentText(), QStringLiteral("Every hour"));
    // On Linux a combo box is announced by its current text, and its label by relation.
    EXPECT_EQ(picker(*screen)->accessibleName(), QStringLiteral("How often to back up"));

    // The same folder again leaves the list as it was; Ctrl+N asks too.
    dialogs.folders = {documents};
    auto* shortcut = screen->findChild<QShortcut*>();
    ASSERT_NE(shortcut, nullptr);
    // Emitting activated runs the shortcut as its keys would; Documents is already in the set, so
    // the saved set keeps two paths.
    emit shortcut->activated();
    drawn();
    ASSERT_EQ(savedSets().size(), 1u);
    EXPECT_EQ(savedSets()[0].paths.size(), 2u);
    EXPECT_TRUE(writeScreenshots("sources-folders", [&] {
        auto* page = new SourcesScreen(*model, dialogs);
        page->resize(760, 900);
        return page;
    }));
}

// The folder chosen takes the keyboard on its row, from wherever it was chosen, and is told as
// the focus: the page drawn anew would otherwise hand the focus to the nearest old stop (the
// first group of exclusions) and the folder would never be heard. Tab goes on to the row's
// button. The row keeps the focus while the page is drawn again.
TEST_F(SourcesScreenTest, AChosenFolderTakesTheFocusOnItsRowFromWhereverItWasChosen) {
    configure({vault}, {});
    const auto model = makeModel();
    const auto screen = makeScreen(*model);
    // The window must be active for setFocus and the focusChanged signal to take effect under
    // QTest.
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    const auto path = [&](const char* name) {
        return QString::fromStdString((homeFolder / name).string());
    };
    // Finds the button a case starts from: the empty page's action, the set header's action, or
    // the sources.add tool button for any other name.
    const auto button = [&](const char* name) -> QAbstractButton* {
        if (QString::fromLatin1(name) == QStringLiteral("empty")) {
            auto* empty = screen->findChild<EmptyStateView*>();
            return empty ? empty->actionButton() : nullptr;
        }
        if (QString::fromLatin1(name) == QStringLiteral("header")) {
            auto* header = screen->findChild<SectionHeader*>();
            return header ? header->actionButton() : nullptr;
        }
        return screen->findChild<QToolButton*>(QStringLiteral("sources.add"));
    };
    struct Case {
        const char* label;
        const char* from;
        const char* chosen;
    };
    // The first case creates the set, and the header's button only exists once it does; the third
    // chooses a folder already in the set, and its row must still take the focus.
    const Case cases[] = {
        {"the empty page's Choose folders…", "empty", "Documents"},
        {"the set's Add folders…", "header", "Music"},
        {"the toolbar, a folder already backed up", "toolbar", "Documents"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        QAbstractButton* from = button(each.from);
        ASSERT_NE(from, nullptr);
        from->setFocus(Qt::TabFocusReason);
        // QPointer, since a widget given the focus may be deleted when the page is drawn anew; a
        // deleted one reads as null and fails the check below.
        std::vector<QPointer<QWidget>> focused;
        const auto watching =
            QObject::connect(qApp, &QApplication::focusChanged,
                             [&](QWidget*, QWidget* now) { focused.push_back(now); });
        dialogs.folders = {path(each.chosen)};
        // Space on the focused button clicks it as the keyboard does.
        QTest::keyClick(from, Qt::Key_Space);
        drawn();
        // Stops recording before the checks, so later focus moves are not counted.
        QObject::disconnect(watching);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->objectName(), QStringLiteral("folderRow"));
        EXPECT_EQ(accessibleText(focus), "Backing up " + path(each.chosen));
        // Straight there: no other control is told on the way.
        for (const auto& on : focused) {
            EXPECT_EQ(on.data(), focus) << (on ? accessibleText(on).toStdString() : "nothing");
        }
    }

    // A new schedule draws the page again: the row keeps the keyboard, and Tab goes on to its
    // button.
    const auto before = accessibleText(QApplication::focusWidget());
    // An empty result means the model took the change; the page is drawn again though the picker
    // was not used.
    ASSERT_EQ(model->setSchedule(BackupSchedule::daily(9, 0), model->state().sourceSets[0].id),
              std::nullopt);
    drawn();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(accessibleText(QApplication::focusWidget()), before);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Tab from the row reaches its stop button, folderRow.stop.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("folderRow.stop"));
}

TEST_F(SourcesScreenTest, FolderRowsNameTheirFoldersAndTheButtonStopsBackingOneUp) {
    auto set = sourceSet("Everything", {vault.id});
    const std::string documents = (homeFolder / "Documents").string();
    // The home folder itself, one folder under it and one outside it, to cover each wording.
    set.paths = {homeFolder.string(), documents, "/srv/photos"};
    configure({vault}, {set});
    const auto model = makeModel();
    const auto screen = makeScreen(*model);
    EXPECT_THAT(rowLabels(*screen),
                ElementsAre("Backing up " + QString::fromStdString(homeFolder.string()),
                            "Backing up " + QString::fromStdString(documents),
                            QStringLiteral("Backing up /srv/photos")));
    // Rows come in the set's order, so rows[1] is Documents.
    const auto rows = screen->findChildren<QWidget*>(QStringLiteral("folderRow"));
    const auto labelTexts = [](QWidget* row) {
        QStringList texts;
        for (auto* label : row->findChildren<QLabel*>()) {
            texts << label->text();
        }
        return texts;
    };
    // Each row's labels are its display name, then its shortened path.
    EXPECT_THAT(labelTexts(rows[0]), ElementsAre("Home folder", "~"));
    EXPECT_THAT(labelTexts(rows[1]), ElementsAre("Documents", "~/Documents"));
    EXPECT_THAT(labelTexts(rows[2]), ElementsAre("photos", "/srv/photos"));
    auto* header = screen->findChild<SectionHeader*>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->actionButton()->text(), QStringLiteral("Add folders…"));

    // Stopping one folder removes only that path from the saved set, leaving two rows.
    auto* stop = rows[1]->findChild<QToolButton*>(QStringLiteral("folderRow.stop"));
    EXPECT_EQ(accessibleText(stop), "Stop backing up " + QString::fromStdString(documents));
    EXPECT_EQ(stop->toolTip(),
              QStringLiteral("Stop backing this up. Nothing already backed up is deleted."));
    stop->click();
    drawn();
    EXPECT_THAT(savedSets()[0].paths, ElementsAre(homeFolder.string(), "/srv/photos"));
    EXPECT_EQ(rowLabels(*screen).size(), 2);
}

// Backing up a folder that holds a destination would back the backup up into itself: the
// screen refuses it, naming the destination, and saves nothing.
TEST_F(SourcesScreenTest, AFolderAroundADestinationIsRefusedNamingTheDestination) {
    auto set = sourceSet("Everything", {vault.id});
    configure({vault}, {set});
    const auto model = makeModel();
    const auto screen = makeScreen(*model);
    // folder holds both the fake home and folder/vault, where Vault keeps its backup.
    dialogs.folders = {QString::fromStdString(folder.path().string())};
    // chooseFolders runs the same request the buttons make, called here directly.
    screen->chooseFolders();
    drawn();
    QMessageBox* alert = screen->errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Could not save"));
    EXPECT_THAT(alert->informativeText().toStdString(),
                testing::HasSubstr("“Vault” keeps its backup in " + (folder / "vault").string() +
                                   ", inside the folder you chose; backing it up would copy the "
                                   "backup into itself."));
    // The saved paths are unchanged, so the refused folder was not added.
    EXPECT_EQ(savedSets()[0].paths, set.paths);
    alert->button(QMessageBox::Ok)->click();
    drawn();
    // After Ok, errorAlert is null again.
    EXPECT_EQ(screen->errorAlert(), nullptr);
}

TEST_F(SourcesScreenTest, FoldersChosenAreAddedWhenTheScreenGoesDuringTheDialog) {
    // Switching sections in the folder dialog's own event loop deletes this screen.
    configure({vault}, {});
    const auto model = makeModel();
    auto screen = makeScreen(*model);
    const auto documents = QString::fromStdString((homeFolder / "Documents").string());
    dialogs.folders = {documents};
    // whileShown deletes the screen while the dialog is open, as switching sections does.
    dialogs.whileShown = [&] { screen.reset(); };
    // The call goes through a pointer taken before the reset, since screen is null by the time the
    // dialog answers.
    SourcesScreen* shown = screen.get();
    shown->chooseFolders();
    EXPECT_EQ(screen, nullptr);
    // The folder is saved although no screen is left to show it.
    ASSERT_EQ(savedSets().size(), 1u);
    EXPECT_THAT(savedSets()[0].paths, ElementsAre(documents.toStdString()));
}

TEST_F(SourcesScreenTest, TheScheduleIsWrittenOnlyWhenTheUserChoosesAnotherOne) {
    // Daily at 09:30, not the 22:00 the picker writes, so any needless write would show in the
    // saved schedule.
    auto set = sourceSet("Everything", {vault.id}, BackupSchedule::daily(9, 30));
    configure({vault}, {set});
    const auto model = makeModel();
    const auto screen = makeScreen(*model);
    ASSERT_NE(picker(*screen), nullptr);
    QStringList titles;
    for (int index = 0; index < picker(*screen)->count(); ++index) {
        titles << picker(*screen)->itemText(index);
    }
    EXPECT_THAT(titles, ElementsAre("Every hour", "Every day", "When the disk is plugged in",
                                    "Only when I ask"));
    EXPECT_EQ(picker(*screen)->currentText(), QStringLiteral("Every day"));

    // Refreshing and redrawing, or choosing what is shown, keep 09:30.
    ASSERT_TRUE(test::refreshAndWait(*model));
    drawn();
    choose(*picker(*screen), QStringLiteral("Every day"));
    EXPECT_EQ(savedSets()[0].schedule, BackupSchedule::daily(9, 30));
    // No sources log messages means nothing was written.
    EXPECT_THAT(logMessages(*model, "sources"), IsEmpty());

    // Each step differs from the one before, so each writes; Every day now writes 22:00, and the
    // 09:30 is gone.
    const std::pair<const char*, BackupSchedule> steps[] = {
        {"Every hour", BackupSchedule::hourly()},
        {"Every day", BackupSchedule::daily(22, 0)},
        {"When the disk is plugged in", BackupSchedule::onDestinationConnect()},
        {"Only when I ask", BackupSchedule::manual()},
    };
    for (const auto& [title, written] : steps) {
        SCOPED_TRACE(title);
        choose(*picker(*screen), QString::fromUtf8(title));
        EXPECT_EQ(savedSets()[0].schedule, written);
        EXPECT_EQ(picker(*screen)->currentText(), QString::fromUtf8(title));
    }
    // Four messages, one per step; the earlier choice of the shown item added none.
    EXPECT_EQ(logMessages(*model, "sources").size(), 4u);
}

TEST_F(SourcesScreenTest, AFailedSaveShowsTheModelsTextUntilOk) {
    auto set = sourceSet("Everything", {vault.id});
    configure({vault}, {set});
    const auto model = makeModel();
    const auto screen = makeScreen(*model);
    // A folder in place of repositories.json makes the next save fail.
    std::filesystem::remove(support / "repositories.json");
    std::filesystem::create_directories(support / "repositories.json/inside");

    choose(*picker(*screen), QStringLiteral("Only when I ask"));
    QMessageBox* alert = screen->errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_THAT(alert->informativeText().toStdString(),
                testing::StartsWith("Could not save the change: "));
    alert->button(QMessageBox::Ok)->click();
    drawn();
    EXPECT_EQ(screen->errorAlert(), nullptr);
    // The picker shows what the model still holds.
    EXPECT_EQ(model->state().sourceSets[0].schedule, BackupSchedule::hourly());
}

TEST_F(SourcesScreenTest, FoldersInACloudSyncedFolderEachGetACallout) {
    auto set = sourceSet("Everything", {vault.id});
    // Two folders under Dropbox and one outside it: each synced folder gets its own callout, the
    // other none.
    set.paths = {(homeFolder / "Dropbox/Work").string(), (homeFolder / "Music").string(),
                 (homeFolder / "Dropbox/Photos").string()};
    configure({vault}, {set});
    const auto model = makeModel();
    const auto screen = makeScreen(*model);
    QStringList callouts;
    // A set's section is found by the object name made from its id's description.
    auto* section = screen->findChild<QWidget*>(QString::fromStdString(set.id.description()));
    ASSERT_NE(section, nullptr);
    for (auto* callout : section->findChildren<CalloutBox*>()) {
        callouts << accessibleText(callout);
    }
    EXPECT_EQ(callouts.size(), 2);
    // The callouts carry the detector's own messages, first finding first.
    const auto findings = CloudStorageDetector::inspect(set.paths);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(callouts[0], QString::fromStdString(findings[0].message));
}

// Until the application is known to read the user's files, the panel that explains what is
// missing heads the page; outside a sandbox, or once the sandbox grants access, it goes.
TEST_F(SourcesScreenTest, TheFileAccessPanelShowsUntilAccessIsKnownToBeGranted) {
    configure({vault}, {sourceSet("Everything", {vault.id})});
    struct Case {
        const char* label;
        FullDiskAccess::Status status;
        bool panel;
    };
    const Case cases[] = {
        {"not known", FullDiskAccess::Status::unknown, true},
        {"denied by the sandbox", FullDiskAccess::Status::denied, true},
        {"outside a sandbox", FullDiskAccess::Status::granted, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case builds its own model over a sandbox answering one status, so the panel is
        // judged per status.
        auto options = this->options();
        options.sandbox = sandboxAnswering(c.status);
        AppModel model(notifier, options);
        SourcesScreen screen(model, dialogs);
        screen.show();
        drawn();
        EXPECT_EQ(screen.findChild<FullDiskAccessPanel*>() != nullptr, c.panel);
        // The engine access callout shows in none of these cases.
        EXPECT_EQ(screen.findChild<CalloutBox*>(QStringLiteral("engineAccessCallout")), nullptr);
    }
}

TEST_F(SourcesScreenTest, TheSkippedCategoriesOpenOneByOneAndStayOpenAcrossRedrawing) {
    configure({vault}, {sourceSet("Everything", {vault.id})});
    const auto model = makeModel();
    const auto screen = makeScreen(*model);
    auto* section = screen->findChild<DefaultExclusionsSection*>();
    ASSERT_NE(section, nullptr);
    // Each toggle starts closed; its accessible text adds a rule count that its visible text
    // leaves out.
    const std::pair<Category, const char*> labels[] = {
        {Category::caches, "Caches, 7 rules"},
        {Category::trash, "Trash, 4 rules"},
        {Category::packageManagers, "Rebuildable dependencies, 7 rules"},
        {Category::virtualMachines, "Virtual machines, 7 rules"},
        {Category::systemBookkeeping, "System bookkeeping, 8 rules"},
        {Category::otherBackups, "Other backup software, 2 rules"},
    };
    for (const auto& [category, label] : labels) {
        SCOPED_TRACE(label);
        auto* toggle = section->toggle(category);
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(accessibleText(toggle), QString::fromUtf8(label));
        EXPECT_FALSE(toggle->text().contains(u','));
        EXPECT_FALSE(toggle->isChecked());
    }
    section->toggle(Category::virtualMachines)->click();
    // Trash is opened and shut again, so only two categories end up open.
    section->toggle(Category::trash)->click();
    section->toggle(Category::trash)->click();
    section->toggle(Category::otherBackups)->click();
    // expandedCategories names the open categories by their titles.
    EXPECT_EQ(screen->expandedCategories(),
              (QSet<QString>{"Virtual machines", "Other backup software"}));

    // A change of the model draws the page anew; the open categories stay open.
    EXPECT_EQ(model->setSchedule(BackupSchedule::manual(), model->state().sourceSets[0].id),
              std::nullopt);
    drawn();
    // Looked up again, since the old section may be gone after the redraw.
    section = screen->findChild<DefaultExclusionsSection*>();
    EXPECT_TRUE(section->toggle(Category::virtualMachines)->isChecked());
    EXPECT_FALSE(section->toggle(Category::trash)->isChecked());
    // Each rule of an open category is read as its pattern, a colon and its reason, the
    // protective ones like any other; a closed category shows none.
    QSet<QString> shown;
    // Collects the accessible text of every visible widget in the section.
    for (auto* widget : section->findChildren<QWidget*>()) {
        if (widget->isVisible()) {
            shown.insert(accessibleText(widget));
        }
    }
    for (const auto& [category, open] :
         {std::pair{Category::virtualMachines, true}, std::pair{Category::otherBackups, true},
          std::pair{Category::trash, false}}) {
        for (const auto& rule : DefaultExcludeCatalog::rules(category)) {
            SCOPED_TRACE(rule.pattern);
            EXPECT_EQ(shown.contains(QString::fromStdString(rule.pattern + ": " + rule.reason)),
                      open);
        }
    }
    EXPECT_TRUE(writeScreenshots("sources-skipped-open", [&] {
        // The screenshot page is built fresh and opens its own two categories before it is drawn.
        auto* page = new SourcesScreen(*model, dialogs);
        page->resize(760, 1400);
        auto* opened = page->findChild<DefaultExclusionsSection*>();
        opened->toggle(Category::virtualMachines)->click();
        opened->toggle(Category::otherBackups)->click();
        return page;
    }));
}

} // namespace
} // namespace stowlark::test
