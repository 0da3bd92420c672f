/*
 * Tests of the add-destination sheet, which drive it through its named child widgets and a fake
 * file dialog over a model from ModelFixture, then check what the sheet shows, what the model and
 * credential store keep, and what reaches disk and the Log. The sheet runs in two steps: a folder
 * step, where a name and a typed path are judged before Continue is allowed, and a recovery step,
 * where Continue has prepared a password whose sheet must be saved and confirmed before "Create
 * destination" creates the repository. Creation then links the repository to the existing source
 * set and starts its first backup. The helpers must be used in step order: fill, then prepare,
 * then confirm, because confirm presses widgets that only the recovery step has.
 */
#include "app/screens/destinations/AddDestinationSheet.hpp"

#include "app/screens/kit/CalloutBox.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/screens/recovery/RecoverySheetPanel.hpp"
#include "setup/destinations/TypedDestinationPath.hpp"
#include "setup/password/RecoverySheet.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/qt/AnnouncedFocus.hpp"
#include "tests/support/qt/FakeFileDialogs.hpp"
#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <thread>

namespace stowlark {
namespace {

using test::waitFor;

/// deleted is whether the sheet is gone; outside a running event loop deleteLater waits
/// for this.
bool deleted(const QPointer<AddDestinationSheet>& sheet) {
    // Deferred deletes posted by deleteLater run only when the event loop handles them, so they
    // are flushed here before the QPointer is read; waitFor polls this until the sheet is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return sheet.isNull();
}

// The fixture is a home folder whose Documents holds one file, one source set "Everything" over
// Documents with no destinations yet, and an empty disks folder where candidate destinations are
// made.
class AddDestinationSheetTest : public test::ModelFixture {
protected:
    std::filesystem::path home = folder / "home";
    std::filesystem::path documents = home / "Documents";
    std::filesystem::path disks = folder / "disks";
    test::FakeFileDialogs dialogs;

    void SetUp() override {
        // HOME is set before the model is made; the "~/Documents/Backups" case below is judged as
        // lying inside the backed-up Documents folder.
        environment["HOME"] = home.string();
        test::writeFile(documents / "letter.txt", "Dear reader");
        std::filesystem::create_directories(disks);
        auto everything = sourceSet("Everything", {});
        everything.paths = {documents.string()};
        // The configuration is written before the model is made.
        configure({}, {everything});
        model = makeModel();
    }

    std::unique_ptr<AppModel> model;

    // A missing widget is reported by its object name as a non-fatal failure, and null is
    // returned.
    template <typename T> static T* part(QWidget& sheet, const char* name) {
        auto* widget = sheet.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static QPushButton* primary(QWidget& sheet) {
        return part<QPushButton>(sheet, "addDestination.continue");
    }
    static QString title(QWidget& sheet) {
        return part<QLabel>(sheet, "addDestination.title")->text();
    }
    static void fill(QWidget& sheet, const std::string& name, const std::string& path) {
        part<QLineEdit>(sheet, "addDestination.name")->setText(QString::fromStdString(name));
        part<QLineEdit>(sheet, "addDestination.path")->setText(QString::fromStdString(path));
    }
    // With no callout shown this is an empty QString, which the case table writes as "".
    static QString calloutTitle(QWidget& sheet) {
        const auto callouts = sheet.findChildren<CalloutBox*>();
        return callouts.isEmpty() ? QString() : callouts.front()->titleLabel()->text();
    }

    /// prepare fills the first step, presses Continue and waits for the recovery sheet.
    void prepare(AddDestinationSheet& sheet, const std::string& name, const std::string& path) {
        // ASSERT in a void helper ends only this helper, not the calling test.
        fill(sheet, name, path);
        ASSERT_TRUE(primary(sheet)->isEnabled());
        primary(sheet)->click();
        ASSERT_TRUE(waitFor([&] { return !sheet.isWorking(); }));
        // A null recovery sheet means preparing failed, so the sheet's error message is printed.
        ASSERT_NE(sheet.recoverySheetPanel().sheet(), nullptr)
            << sheet.errorMessage().toStdString();
    }

    /// confirm saves the sheet through the dialog and types the phrase.
    void confirm(AddDestinationSheet& sheet) {
        // The fake dialog answers the save request with this path; the failure test later expects
        // it inside its void-sheet sentence.
        dialogs.saveFile = QString::fromStdString((folder / "sheet.pdf").string());
        part<QPushButton>(sheet, "recoverySheet.save")->click();
        // The phrase is typed in lower case with blanks around it; the creation test shows
        // Continue is enabled after it, so case and surrounding blanks do not count.
        part<QLineEdit>(sheet, "recoverySheet.confirmation")
            ->setText(QStringLiteral(" i have saved the password\t"));
    }
};

// Only the name and the typed path decide whether Continue is enabled; a folder that is not empty
// still may be used, but with a warning callout.
TEST_F(AddDestinationSheetTest, FolderStepGatesContinueByNameAndTheTypedPath) {
    AddDestinationSheet sheet(*model, dialogs);
    sheet.show();
    EXPECT_EQ(title(sheet), QStringLiteral("Add a destination"));
    EXPECT_TRUE(part<QLabel>(sheet, "addDestination.subtitle")
                    ->text()
                    .startsWith(QStringLiteral("A second copy in a different place")));
    EXPECT_EQ(primary(sheet)->text(), QStringLiteral("Continue"));
    EXPECT_TRUE(primary(sheet)->isDefault());

    test::writeFile(disks / "Full" / "old.txt", "x");
    std::filesystem::create_directories(disks / "Empty");
    test::writeFile(disks / "Settings" / "config", "colour = blue");
    struct Case {
        const char* label;
        std::string name;
        std::string path;
        bool enabled;
        const char* callout;
    };
    // Each row refills both fields on the same sheet, so each result comes from that row's text
    // alone. Blanks around a path are ignored, a name made only of blanks still counts, and a
    // folder holding a file named "config" that is not a backup is refused.
    const Case cases[] = {
        {"no name", "", (disks / "Empty").string(), false, ""},
        {"no path", "Disk", "", false, ""},
        {"blanks only", "Disk", "  \t ", false, ""},
        {"relative", "Disk", "backups", false, "This folder cannot be used"},
        {"inside a backed-up folder", "Disk", "~/Documents/Backups", false,
         "This folder cannot be used"},
        {"around a backed-up folder", "Disk", home.string(), false, "This folder cannot be used"},
        {"not empty", "Disk", (disks / "Full").string(), true, "Worth knowing"},
        {"a stray config", "Disk", (disks / "Settings").string(), false,
         "This folder cannot be used"},
        {"empty, with blanks around", "Disk", " " + (disks / "Empty").string() + "\t", true, ""},
        {"a name of blanks is a name", "  ", (disks / "Empty").string(), true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fill(sheet, c.name, c.path);
        EXPECT_EQ(primary(sheet)->isEnabled(), c.enabled);
        EXPECT_EQ(calloutTitle(sheet), QString::fromUtf8(c.callout));
    }
    // Return on a refused relative path starts nothing: the sheet is not working, no recovery
    // sheet exists, and the callout's detail is the not-absolute message.
    fill(sheet, "Disk", "backups");
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&sheet, &returnKey); // Return acts only when Continue may
    EXPECT_FALSE(sheet.isWorking());
    EXPECT_EQ(sheet.recoverySheetPanel().sheet(), nullptr);
    EXPECT_EQ(sheet.findChildren<CalloutBox*>().front()->detailLabel()->text().toStdString(),
              TypedDestinationPath::notAbsoluteMessage);
}

// A folder is judged when the path text changes, not on every key anywhere in the sheet.
TEST_F(AddDestinationSheetTest, OnlyTheTypedPathIsJudgedAgainNotEveryKey) {
    AddDestinationSheet sheet(*model, dialogs);
    sheet.show();
    const auto disk = disks / "Garage";
    std::filesystem::create_directories(disk);
    fill(sheet, "Garage", disk.string());
    EXPECT_EQ(calloutTitle(sheet), QString());
    // The folder fills up behind the sheet's back: a key in the name does not read it again,
    // a change of the path does.
    test::writeFile(disk / "old.txt", "x");
    part<QLineEdit>(sheet, "addDestination.name")->setText(QStringLiteral("Garage disk"));
    EXPECT_EQ(calloutTitle(sheet), QString());
    // Adding a trailing slash changes the text but names the same folder, which is enough to have
    // it judged again and now found not empty.
    part<QLineEdit>(sheet, "addDestination.path")
        ->setText(QString::fromStdString(disk.string() + "/"));
    EXPECT_EQ(calloutTitle(sheet), QStringLiteral("Worth knowing"));
}

TEST_F(AddDestinationSheetTest, ChoosingAFolderFillsOnlyAnEmptyName) {
    AddDestinationSheet sheet(*model, dialogs);
    auto* name = part<QLineEdit>(sheet, "addDestination.name");
    auto* path = part<QLineEdit>(sheet, "addDestination.path");
    // dialogs.folders is empty, so the fake dialog answers as cancelled; the path stays empty, yet
    // the request is still recorded with its wording.
    sheet.chooseFolder(); // cancelled
    EXPECT_EQ(path->text(), QString());
    ASSERT_EQ(dialogs.folderRequests.size(), 1u);
    EXPECT_EQ(dialogs.folderRequests[0].message,
              QStringLiteral("Choose where this backup should be kept"));
    EXPECT_EQ(dialogs.folderRequests[0].prompt, QStringLiteral("Choose"));
    EXPECT_TRUE(dialogs.folderRequests[0].canCreateFolders);
    EXPECT_FALSE(dialogs.folderRequests[0].multiple);

    // The name is taken from the folder's last component even though the chosen path ends in a
    // slash.
    dialogs.folders = {QString::fromStdString((disks / "Garage").string()) + "/"};
    sheet.chooseFolder();
    EXPECT_EQ(path->text(), dialogs.folders.front());
    EXPECT_EQ(name->text(), QStringLiteral("Garage"));

    // A single blank is a name, so choosing another folder leaves it and changes only the path.
    name->setText(QStringLiteral(" "));
    dialogs.folders = {QString::fromStdString((disks / "Attic").string())};
    sheet.chooseFolder();
    EXPECT_EQ(name->text(), QStringLiteral(" "));
    EXPECT_EQ(path->text(), dialogs.folders.front());
}

// This test goes through the whole creation: a prepared password, a saved and confirmed sheet, the
// stored repository and secret, the link to the source set, and the first backup's run.
TEST_F(AddDestinationSheetTest, CreatesTheDestinationItsSheetNamesAndStartsItsFirstBackup) {
    AddDestinationSheet sheet(*model, dialogs);
    sheet.show();
    const auto repository = disks / "Garage";
    // Blanks around the path are dropped: the recovery sheet and the created backend carry the
    // bare repository path.
    fill(sheet, "Garage", "  " + repository.string() + " ");
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&sheet, &returnKey);
    // Working: a second press cannot prepare a second password.
    EXPECT_TRUE(sheet.isWorking());
    EXPECT_FALSE(primary(sheet)->isEnabled());
    // This click comes while the sheet is working and Continue is disabled, so it must not start a
    // second preparation.
    primary(sheet)->click();
    ASSERT_TRUE(waitFor([&] { return !sheet.isWorking(); }));
    const RecoverySheet* shown = sheet.recoverySheetPanel().sheet();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->resticLocation, repository.string());
    EXPECT_EQ(title(sheet), QStringLiteral("Save your recovery sheet"));
    EXPECT_EQ(primary(sheet)->text(), QStringLiteral("Create destination"));
    EXPECT_EQ(primary(sheet)->objectName(), QStringLiteral("addDestination.continue"));

    part<QPushButton>(sheet, "recoverySheet.copy")->click();
    part<QPushButton>(sheet, "recoverySheet.print")->click();
    part<QLineEdit>(sheet, "recoverySheet.confirmation")
        ->setText(QStringLiteral("I have saved the password"));
    // Copy and Print leave Continue disabled even with the phrase typed; only saving through the
    // dialog counts, and the saved checkbox can withdraw that.
    EXPECT_FALSE(primary(sheet)->isEnabled()); // copying and printing save nothing
    QApplication::clipboard()->clear();
    confirm(sheet);
    EXPECT_TRUE(primary(sheet)->isEnabled());
    part<QCheckBox>(sheet, "recoverySheet.saved")->setChecked(false);
    EXPECT_FALSE(primary(sheet)->isEnabled());
    part<QCheckBox>(sheet, "recoverySheet.saved")->setChecked(true);

    // The password is kept as a string to compare with the secret the credential store holds after
    // creation.
    const std::string password = shown->password;
    primary(sheet)->click();
    EXPECT_FALSE(primary(sheet)->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !sheet.isWorking(); }));
    EXPECT_EQ(sheet.errorMessage(), QString());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());

    ASSERT_EQ(model->state().repositories.size(), 1u);
    const auto created = model->state().repositories.front();
    EXPECT_EQ(created.name, "Garage");
    EXPECT_EQ(created.backend.resticLocation(), repository.string());
    EXPECT_TRUE(std::filesystem::exists(repository / "config"));
    EXPECT_EQ(credentials->secret(SecretKind::repositoryPassword, created.id), password);
    EXPECT_EQ(model->state().sourceSets.front().destinationIDs,
              std::vector<RepositoryID>{created.id});
    // Right after creation the model is already busy with the new destination; settle waits for
    // that backup, which must leave exactly one run in the history.
    EXPECT_TRUE(model->state().activity.contains(created.id)); // the first backup
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(model->history().recentRuns(10, created.id).size(), 1u);
    EXPECT_TRUE(model->state().lastBackupByRepository.contains(created.id));
}

// Continue pressed from the keyboard leads to the recovery step's password, and the step's
// heading is told once the focus is there: the busy line that held the keyboard meanwhile would
// otherwise hand it to Cancel as it goes, and nothing of the step would be heard.
TEST_F(AddDestinationSheetTest, TheRecoveryStepStartsOnItsPasswordAndTellsItsHeading) {
    // The window is made active so that focus changes inside it take effect.
    AddDestinationSheet sheet(*model, dialogs);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    auto* announcer =
        sheet.findChild<LiveAnnouncer*>(QStringLiteral("announcer"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(announcer, nullptr);
    const test::AnnouncedFocus announced(*announcer);
    fill(sheet, "Garage", (disks / "Garage").string());
    // Focus is put on Continue as Tab would, and Space presses it as a keyboard user does.
    primary(sheet)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(primary(sheet), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return !sheet.isWorking(); }));
    ASSERT_NE(sheet.recoverySheetPanel().sheet(), nullptr);
    // Pending events are handled so the move of focus into the recovery step has happened before
    // it is read.
    QApplication::processEvents();

    auto* password = part<QLineEdit>(sheet, "recoverySheet.password");
    EXPECT_EQ(QApplication::focusWidget(), password);
    const QString heading =
        part<QWidget>(sheet, "addDestination.title")->parentWidget()->accessibleName();
    EXPECT_TRUE(heading.startsWith(QStringLiteral("Save your recovery sheet. ")))
        << heading.toStdString();
    // The heading must be announced while the focus is already on the password field.
    EXPECT_EQ(announced.focusAt(heading), password);
}

TEST_F(AddDestinationSheetTest, AFailedCreationShowsItsSentenceAndLetsTheUserPrepareANewSheet) {
    AddDestinationSheet sheet(*model, dialogs);
    sheet.show();
    const auto path = (disks / "Taken").string();
    std::filesystem::create_directories(path);
    // The folder is empty when the sheet is prepared, so preparing succeeds; the stray config is
    // written after the sheet is saved and before creation.
    prepare(sheet, "Broken", path);
    const std::string firstPassword = sheet.recoverySheetPanel().sheet()->password;
    confirm(sheet);
    // restic makes no backup where anything named "config" is; this one came while the
    // recovery sheet was being saved.
    test::writeFile(disks / "Taken" / "config", "x");
    primary(sheet)->click();
    ASSERT_TRUE(waitFor([&] { return !sheet.isWorking(); }));

    // Why, and what to choose, never restic's "config file already exists" and "try again".
    const auto why = QStringLiteral("This folder holds a file named “config” that is not a "
                                    "backup, so restic cannot create a backup here. Choose an "
                                    "empty folder or a new folder.");
    EXPECT_TRUE(sheet.errorMessage().startsWith(why)) << sheet.errorMessage().toStdString();
    EXPECT_FALSE(sheet.errorMessage().contains(QStringLiteral("try again")));
    // The sheet saved for it opens nothing: the failure names its file as void.
    EXPECT_TRUE(sheet.errorMessage().endsWith(
        QString::fromStdString(" The recovery sheet saved as “" + (folder / "sheet.pdf").string() +
                               "” is void: no destination was created with its password. "
                               "Delete it.")))
        << sheet.errorMessage().toStdString();
    // The failure is logged once, naming the destination and saying that the sheet is void.
    const auto logged = model->history().logEntries(std::nullopt, LogLevel::error, 10);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged.front().message.find("Broken"), std::string::npos);
    EXPECT_NE(logged.front().message.find("is void"), std::string::npos);
    // The Log keeps no path, and no placeholder of one: the sheet is named by its file name.
    EXPECT_NE(logged.front().message.find("saved as “sheet.pdf” is void"), std::string::npos)
        << logged.front().message;
    // "‹" would be a placeholder left in the message in place of a path.
    EXPECT_EQ(logged.front().message.find("‹"), std::string::npos) << logged.front().message;
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(title(sheet), QStringLiteral("Add a destination"));
    EXPECT_EQ(part<QLineEdit>(sheet, "addDestination.path")->text().toStdString(), path);
    EXPECT_TRUE(model->state().repositories.empty());
    // The failed state is saved as a screenshot; the check only asks that the file was written.
    EXPECT_TRUE(sheet.grab().save(
        test::screenshotFolder().filePath(QStringLiteral("add-destination-failed-light.png"))));

    // Back in the folder step, the folder is judged as it is now; another one gets a new sheet.
    EXPECT_EQ(calloutTitle(sheet), QStringLiteral("This folder cannot be used"));
    EXPECT_FALSE(primary(sheet)->isEnabled());
    prepare(sheet, "Broken", (disks / "Elsewhere").string());
    EXPECT_EQ(sheet.errorMessage(), QString()); // cleared by the press
    // A new folder gets a new password, and its sheet starts unsaved, so Continue stays disabled
    // until that sheet is saved too.
    EXPECT_NE(sheet.recoverySheetPanel().sheet()->password, firstPassword);
    EXPECT_FALSE(sheet.recoverySheetPanel().isSheetSaved());
    EXPECT_FALSE(primary(sheet)->isEnabled());
}

// Escape closes the sheet from the recovery step as a rejection, and nothing is created.
TEST_F(AddDestinationSheetTest, EscapeClosesTheSheetAtAnyStep) {
    AddDestinationSheet sheet(*model, dialogs);
    sheet.show();
    prepare(sheet, "Garage", (disks / "Garage").string());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&sheet, &escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_TRUE(model->state().repositories.empty());
}

// presentAddDestinationSheet makes the sheet a window-modal child of the window; the QPointer
// shows when that sheet is deleted.
TEST_F(AddDestinationSheetTest, ACreationUnderWayWhenTheSheetClosesStillReachesTheModel) {
    QWidget window;
    presentAddDestinationSheet(&window, *model);
    QPointer<AddDestinationSheet> sheet = window.findChild<AddDestinationSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    const auto repository = disks / "Garage";
    prepare(*sheet, "Garage", repository.string());
    part<QCheckBox>(*sheet, "recoverySheet.saved")->setChecked(true);
    part<QLineEdit>(*sheet, "recoverySheet.confirmation")
        ->setText(QStringLiteral("I have saved the password"));
    primary(*sheet)->click();
    ASSERT_TRUE(sheet->isWorking());
    // Cancel during creation hides the sheet, but the object stays until the creation ends and is
    // then deleted; the model still gets the repository and its first backup.
    part<QPushButton>(*sheet, "addDestination.cancel")->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(sheet); // kept until the creation ends

    ASSERT_TRUE(waitFor([&] { return deleted(sheet); }));
    ASSERT_EQ(model->state().repositories.size(), 1u);
    EXPECT_EQ(model->state().repositories.front().backend.resticLocation(), repository.string());
    EXPECT_TRUE(settle(*model));
    EXPECT_EQ(model->history().recentRuns(10, model->state().repositories.front().id).size(), 1u);
}

TEST_F(AddDestinationSheetTest, ACreationUnderWayWhenTheApplicationQuitsIsInEveryFolderSet) {
    auto sheet = std::make_unique<AddDestinationSheet>(*model, dialogs);
    sheet->show();
    prepare(*sheet, "Garage", (disks / "Garage").string());
    confirm(*sheet);
    primary(*sheet)->click();
    ASSERT_TRUE(sheet->isWorking());
    // Destroying the sheet mid-creation drops the result for the sheet, yet the stored
    // configuration read at once already holds the repository and its link to the only source set.
    sheet.reset(); // as at quit: the creation finishes, its delivery is dropped

    const auto configuration = model->store().configuration();
    ASSERT_EQ(configuration.repositories.size(), 1u);
    ASSERT_EQ(configuration.sourceSets.size(), 1u);
    EXPECT_EQ(configuration.sourceSets.front().destinationIDs,
              std::vector<RepositoryID>{configuration.repositories.front().id});
}

TEST_F(AddDestinationSheetTest, AFailureToLinkAfterTheSheetClosedGoesToTheLog) {
    QWidget window;
    presentAddDestinationSheet(&window, *model);
    QPointer<AddDestinationSheet> sheet = window.findChild<AddDestinationSheet*>();
    ASSERT_TRUE(sheet);
    prepare(*sheet, "Garage", (disks / "Garage").string());
    part<QCheckBox>(*sheet, "recoverySheet.saved")->setChecked(true);
    part<QLineEdit>(*sheet, "recoverySheet.confirmation")
        ->setText(QStringLiteral("I have saved the password"));
    primary(*sheet)->click();
    part<QPushButton>(*sheet, "addDestination.cancel")->click();

    // Without handling events, so that the result waits: once the creation is stored, the
    // configuration file becomes a folder, which no save can replace.
    const auto linked = [&] {
        const auto sets = model->store().sourceSets();
        return !sets.empty() && !sets.front().destinationIDs.empty();
    };
    // The store is polled without handling events, at most 3000 times 20 ms, so the result for the
    // sheet stays queued while the link is stored.
    for (int waited = 0; !linked() && waited < 3000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(linked());
    const auto file = support / "repositories.json";
    // Once the link is stored, the configuration file is moved away and a folder takes its name,
    // so the next save of the configuration fails.
    std::filesystem::rename(file, support / "repositories.moved");
    test::writeFile(file / "blocker", "x");
    ASSERT_TRUE(waitFor([&] { return deleted(sheet); }));

    const auto id = model->store().sourceSets().front().destinationIDs.front();
    // That save's failure is logged with category "destinations", carrying the linked repository's
    // id and a message that begins "Could not save the change".
    const auto errors = model->history().logEntries(std::nullopt, LogLevel::error, 100);
    const auto logged = std::ranges::find_if(
        errors, [](const LogEntry& entry) { return entry.category == "destinations"; });
    ASSERT_NE(logged, errors.end());
    EXPECT_EQ(logged->repositoryID, id.description());
    EXPECT_TRUE(logged->message.starts_with("Could not save the change")) << logged->message;
    // The folder is removed and the original file put back so that settle and the rest of the test
    // run on a readable configuration.
    std::filesystem::remove_all(file);
    std::filesystem::rename(support / "repositories.moved", file);
    EXPECT_TRUE(settle(*model));
}

// A sheet presented and cancelled before any step began is still deleted once closed.
TEST_F(AddDestinationSheetTest, APresentedSheetGoesOnceClosed) {
    QWidget window;
    presentAddDestinationSheet(&window, *model);
    QPointer<AddDestinationSheet> sheet = window.findChild<AddDestinationSheet*>();
    ASSERT_TRUE(sheet);
    part<QPushButton>(*sheet, "addDestination.cancel")->click();
    EXPECT_TRUE(waitFor([&] { return deleted(sheet); }));
}

TEST_F(AddDestinationSheetTest, DrawsBothStepsInLightAndDark) {
    test::writeFile(disks / "Full" / "old.txt", "x");
    // Both steps are drawn under each palette; the not-empty folder makes the folder step show its
    // warning callout.
    for (const auto& [suffix, palette] :
         {std::pair{"light", test::lightPalette()}, std::pair{"dark", test::darkPalette()}}) {
        SCOPED_TRACE(suffix);
        QApplication::setPalette(palette);
        AddDestinationSheet sheet(*model, dialogs);
        sheet.show();
        fill(sheet, "Garage", (disks / "Full").string());
        QApplication::processEvents();
        const auto folder = test::screenshotFolder();
        EXPECT_TRUE(sheet.grab().save(
            folder.filePath(QStringLiteral("add-destination-folder-%1.png").arg(suffix))));
        prepare(sheet, "Garage", (disks / "Full").string());
        QApplication::processEvents();
        EXPECT_TRUE(sheet.grab().save(
            folder.filePath(QStringLiteral("add-destination-recovery-%1.png").arg(suffix))));
    }
    // The light palette is set back so later tests do not draw in dark.
    QApplication::setPalette(test::lightPalette());
}

} // namespace
} // namespace stowlark
