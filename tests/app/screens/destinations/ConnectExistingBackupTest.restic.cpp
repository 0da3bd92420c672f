/*
 * Drives the sheets that connect a backup made on another computer, end to end against a real
 * restic repository that SetUp creates in a folder standing for a disk. Each test builds an
 * AppModel from the fixture's configuration, fills a sheet's fields by object name, submits with a
 * click or a Return key press, then waits until the sheet stops working before it checks the shown
 * text, the spoken sentence, the stored credentials and the model state. Together the tests cover
 * adding a destination, repairing a saved password that fails, and both paths of first-run
 * onboarding. Screenshots of the refused states are saved along the way.
 */
#include "app/screens/destinations/AddDestinationSheet.hpp"
#include "app/screens/destinations/DestinationDetail.hpp"
#include "app/screens/destinations/PasswordRepairSheet.hpp"

#include "app/screens/kit/CalloutBox.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/LiveAnnouncer.hpp"
#include "app/screens/main/RootView.hpp"
#include "app/screens/onboarding/ExistingBackupSheet.hpp"
#include "app/screens/recovery/ExistingBackupPasswordPanel.hpp"
#include "app/screens/recovery/RecoverySheetPanel.hpp"
#include "core/history/HistoryStore.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/qt/FakeFileDialogs.hpp"
#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace stowlark {
namespace {

using test::waitFor;

// The password the repository in SetUp is created with; every step that is meant to succeed types
// exactly this, and the refused attempts type something close to it.
constexpr const char* sheetPassword = "ACDE-FGHJ-KMNP-QRTU-VWXY-3469";

/// A backup made elsewhere waits on a disk; this computer has a folder set and nothing else.
class ConnectExistingBackupTest : public test::ModelFixture {
protected:
    // HOME is pointed here in SetUp, so anything the model or a sheet derives from the home folder
    // lands inside the fixture's folder.
    std::filesystem::path home = folder / "home";
    std::filesystem::path documents = home / "Documents";
    // Where the repository is created; each test connects or repairs a destination at this path,
    // and one test moves it into the home folder.
    std::filesystem::path backup = folder / "disks/Old backup";
    // Passed to every sheet that takes dialogs, so no real file dialog can open during a test.
    test::FakeFileDialogs dialogs;
    // Built at the end of SetUp; tests that call configure again must call makeModel again so that
    // the model reads the new configuration.
    std::unique_ptr<AppModel> model;

    // HOME is set before makeModel runs, so the model sees the fixture's home folder and not the
    // real one.
    void SetUp() override {
        environment["HOME"] = home.string();
        test::writeFile(documents / "letter.txt", "Dear reader");
        // A separate cache folder stands for the other computer, so this computer's model has no
        // trace of the repository beyond the files on disk.
        ResticDriver(test::resticExecutable, folder / "elsewhere-cache")
            .initializeRepository({backup.string(), sheetPassword, {}});
        auto everything = sourceSet("Everything", {});
        everything.paths = {documents.string()};
        // The model starts with the Everything set and no destinations, so a connected backup
        // becomes its first and only destination.
        configure({}, {everything});
        model = makeModel();
    }

    // Looks a widget up by object name. A missing widget is reported with its name as a non-fatal
    // failure, and the null result is returned to the caller.
    template <typename T> static T* part(QWidget& sheet, const char* name) {
        auto* widget = sheet.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static QLineEdit* passwordField(QWidget& sheet) {
        return part<QLineEdit>(sheet, "existingBackup.password");
    }
    // Sends a single key press straight to the widget without going through focus, the way Return
    // would reach a field that has focus.
    static void pressReturnIn(QWidget* widget) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    }
};

TEST_F(ConnectExistingBackupTest, TheSheetConnectsTheBackupItFindsInTheChosenFolder) {
    AddDestinationSheet sheet(*model, dialogs);
    sheet.show();
    part<QLineEdit>(sheet, "addDestination.name")->setText(QStringLiteral("Old backup"));
    // Recognition of the existing repository happens as soon as the path is set, before Continue
    // is pressed.
    part<QLineEdit>(sheet, "addDestination.path")->setText(QString::fromStdString(backup));
    // Said at once, in the folder step: the backup is there and Continue leads to connecting.
    const auto callouts = sheet.findChildren<CalloutBox*>();
    // Exactly one callout is expected, the notice that a backup is already here.
    ASSERT_EQ(callouts.size(), 1u);
    EXPECT_EQ(callouts.front()->titleLabel()->text(), QStringLiteral("A backup is already here"));
    EXPECT_EQ(callouts.front()->detailLabel()->text(),
              QStringLiteral("This folder already holds a backup, so Continue offers to connect "
                             "it with the password from its recovery sheet instead of making a "
                             "new one."));
    QApplication::processEvents(); // lays the new callout out before the picture
    EXPECT_TRUE(sheet.grab().save(
        test::screenshotFolder().filePath(QStringLiteral("add-destination-holds-backup.png"))));
    // Continue now leads to the connect step instead of making a new repository.
    part<QPushButton>(sheet, "addDestination.continue")->click();
    ASSERT_TRUE(waitFor([&] { return !sheet.isWorking(); }));

    // Recognised: no new password, a password step instead.
    EXPECT_TRUE(sheet.isConnectingExisting());
    // No recovery sheet means that no new password was generated for this folder.
    EXPECT_EQ(sheet.recoverySheetPanel().sheet(), nullptr);
    EXPECT_EQ(part<QLabel>(sheet, "addDestination.title")->text(),
              QStringLiteral("Connect an existing backup"));
    EXPECT_EQ(part<QLabel>(sheet, "addDestination.subtitle")->text(),
              QStringLiteral("This folder holds a restic backup. Stowlark can connect it instead "
                             "of making a new one; everything you already back up will start "
                             "going here too."));
    auto* connect = part<QPushButton>(sheet, "addDestination.continue");
    EXPECT_EQ(connect->text(), QStringLiteral("Connect"));
    // Connect stays disabled until something is typed in the password field.
    EXPECT_FALSE(connect->isEnabled());
    auto* field = passwordField(sheet);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name),
              QStringLiteral("Password from the recovery sheet"));
    // The step's sentence is heard after the field's name, never told apart, which would cut
    // the name off.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description),
              part<QLabel>(sheet, "addDestination.subtitle")->text());
    // Entering the step announces nothing, so the screen reader reads only the field's name and
    // description.
    EXPECT_EQ(sheet.findChild<LiveAnnouncer*>()->lastSentence(), QString());
    auto* reveal = part<QPushButton>(sheet, "existingBackup.reveal");
    // Reveal toggles the echo mode, and its accessible name follows the state it would switch to.
    reveal->click();
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(reveal->accessibleName(), QStringLiteral("Hide password"));
    reveal->click();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);

    // Refused: the sentence in the footer and spoken, the password kept, nothing stored.
    field->setText(QStringLiteral("ACDE-FGHJ-KMNP-QRTU-VWXY-3460"));
    pressReturnIn(field);
    ASSERT_TRUE(waitFor([&] { return !sheet.isWorking(); }));
    const auto refusal =
        QStringLiteral("This password does not open this backup. Type it exactly as the recovery "
                       "sheet shows it — capital letters and hyphens count.");
    EXPECT_EQ(sheet.errorMessage(), refusal);
    EXPECT_EQ(sheet.findChild<LiveAnnouncer*>()->lastSentence(), refusal);
    // The typed password is kept after a refusal so that the user can correct it rather than type
    // it again.
    EXPECT_EQ(field->text(), QStringLiteral("ACDE-FGHJ-KMNP-QRTU-VWXY-3460"));
    EXPECT_TRUE(sheet.grab().save(
        test::screenshotFolder().filePath(QStringLiteral("add-destination-connect-refused.png"))));
    EXPECT_TRUE(sheet.isVisible());
    // A refused password leaves no repository behind and puts nothing in the credential store.
    EXPECT_TRUE(model->state().repositories.empty());
    EXPECT_EQ(credentials->count(), 0u);

    // Accepted, pasted with its line break, by Return in the field.
    field->setText(QString::fromLatin1(sheetPassword) + QLatin1Char('\n'));
    EXPECT_EQ(part<QLabel>(sheet, "existingBackup.note")->text(),
              QStringLiteral("The line break at the end of the pasted password is left out."));
    pressReturnIn(field);
    ASSERT_TRUE(waitFor([&] { return !sheet.isWorking(); }));
    EXPECT_EQ(sheet.errorMessage(), QString());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    ASSERT_EQ(model->state().repositories.size(), 1u);
    const auto connected = model->state().repositories.front();
    EXPECT_EQ(connected.name, "Old backup");
    // The stored secret equals sheetPassword without the line break, so the trimming the note
    // announced was applied before saving.
    EXPECT_EQ(credentials->secret(SecretKind::repositoryPassword, connected.id), sheetPassword);
    // The existing Everything set now backs up into the connected destination and into nothing
    // else.
    EXPECT_EQ(model->state().sourceSets.front().destinationIDs,
              std::vector<RepositoryID>{connected.id});
    const auto log = logMessages(*model, "destinations");
    // The Log names the backup as the user named it, never by a path its redaction garbles.
    EXPECT_NE(std::ranges::find(log, "Connected the existing backup “Old backup”."), log.end());

    // The same folder again is refused before any password is tried.
    AddDestinationSheet again(*model, dialogs);
    again.show();
    part<QLineEdit>(again, "addDestination.name")->setText(QStringLiteral("Twice"));
    part<QLineEdit>(again, "addDestination.path")->setText(QString::fromStdString(backup));
    part<QPushButton>(again, "addDestination.continue")->click();
    ASSERT_TRUE(waitFor([&] { return !again.isWorking(); }));
    passwordField(again)->setText(QString::fromLatin1(sheetPassword));
    pressReturnIn(passwordField(again));
    ASSERT_TRUE(waitFor([&] { return !again.isWorking(); }));
    EXPECT_EQ(again.errorMessage(), QStringLiteral("This backup is already connected as “Old "
                                                   "backup”."));
    // The refusal adds no second repository.
    EXPECT_EQ(model->state().repositories.size(), 1u);
}

// The saved password is wrong from the start, so the first backup fails and the card should then
// offer to enter the password.
TEST_F(ConnectExistingBackupTest, TheCardOffersThePasswordStepWhileTheSavedOneFails) {
    auto destination = folderDestination("Old backup", backup);
    auto everything = sourceSet("Everything", {destination.id});
    everything.paths = {documents.string()};
    configure({destination}, {everything});
    // A wrong secret is stored before makeModel, so the model starts out holding it.
    credentials->setSecret("not-the-password", SecretKind::repositoryPassword, destination.id);
    model = makeModel();
    // Builds a fresh card each time it is called, so each check reads the state as it is at that
    // moment.
    const auto card = [&] {
        return std::make_unique<DestinationDetail>(*model, destination, nullptr);
    };
    // Before any run has failed, the card offers no way to enter a password.
    EXPECT_EQ(card()->findChild<QPushButton*>(QStringLiteral("destination.enterPassword")),
              nullptr);
    // The backup fails with the wrong saved password, and settle waits until the model is idle.
    model->backUpNow(destination);
    ASSERT_TRUE(settle(*model));
    auto failing = card();
    auto* enter = failing->findChild<QPushButton*>(QStringLiteral("destination.enterPassword"));
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->text(), QStringLiteral("Enter the password…"));

    PasswordRepairSheet sheet(*model, destination);
    sheet.show();
    EXPECT_EQ(sheet.panel().introduction(),
              QStringLiteral("The saved password does not open “Old backup”. Type the password "
                             "from its recovery sheet; Stowlark tries it on the backup and saves "
                             "it only if it opens it."));
    passwordField(sheet)->setText(QStringLiteral("still wrong"));
    pressReturnIn(passwordField(sheet));
    ASSERT_TRUE(waitFor([&] { return !sheet.isWorking(); }));
    // The refused password must not replace the saved one, even though the saved one fails too.
    EXPECT_FALSE(sheet.errorMessage().isEmpty());
    EXPECT_EQ(credentials->secret(SecretKind::repositoryPassword, destination.id),
              "not-the-password");
    EXPECT_TRUE(sheet.grab().save(
        test::screenshotFolder().filePath(QStringLiteral("password-repair-refused.png"))));

    passwordField(sheet)->setText(QString::fromLatin1(sheetPassword));
    pressReturnIn(passwordField(sheet));
    ASSERT_TRUE(waitFor([&] { return !sheet.isWorking(); }));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    // Only a password that opens the repository is written over the saved one.
    EXPECT_EQ(credentials->secret(SecretKind::repositoryPassword, destination.id), sheetPassword);

    // A backup with the repaired password succeeds, and after that the card no longer offers the
    // password step.
    model->backUpNow(destination);
    ASSERT_TRUE(settle(*model));
    EXPECT_TRUE(model->state().lastBackupByRepository.contains(destination.id));
    EXPECT_EQ(card()->findChild<QPushButton*>(QStringLiteral("destination.enterPassword")),
              nullptr);
}

TEST_F(ConnectExistingBackupTest, FirstRunConnectsTheBackupAndOpensRestore) {
    // An empty configuration, so the model starts in onboarding.
    configure({}, {});
    model = makeModel();
    ASSERT_TRUE(model->state().needsOnboarding);
    RootView view(*model);
    view.show();
    QApplication::processEvents();
    ASSERT_NE(view.onboardingSheet(), nullptr);
    auto* restore = part<QPushButton>(*view.onboardingSheet(), "onboarding.restoreExisting");
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->text(), QStringLiteral("Restore from an existing backup…"));
    restore->click();
    QApplication::processEvents();
    // The setup waits beneath, hidden, until the backup is connected.
    const QPointer<QDialog> setup = view.onboardingSheet();
    ASSERT_NE(setup, nullptr);
    EXPECT_FALSE(setup->isVisible());
    auto* sheet = view.window()->findChild<ExistingBackupSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // On this sheet the option to also back this computer up into the connected backup starts
    // checked.
    EXPECT_TRUE(part<QCheckBox>(*sheet, "existingBackup.backUpHere")->isChecked());

    part<QLineEdit>(*sheet, "existingBackup.path")->setText(QString::fromStdString(backup));
    // The same password in lower case is refused, because letter case counts.
    passwordField(*sheet)->setText(QStringLiteral("acde-fghj-kmnp-qrtu-vwxy-3469"));
    pressReturnIn(passwordField(*sheet));
    ASSERT_TRUE(waitFor([&] { return !sheet->isWorking(); }));
    EXPECT_TRUE(sheet->errorMessage().startsWith(QStringLiteral("This password does not open")));
    EXPECT_TRUE(sheet->grab().save(
        test::screenshotFolder().filePath(QStringLiteral("existing-backup-refused.png"))));
    EXPECT_TRUE(model->state().repositories.empty());

    passwordField(*sheet)->setText(QString::fromLatin1(sheetPassword));
    pressReturnIn(passwordField(*sheet));
    ASSERT_TRUE(waitFor([&] { return !sheet->isWorking(); }));
    EXPECT_EQ(sheet->errorMessage(), QString());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    ASSERT_EQ(model->state().repositories.size(), 1u);
    EXPECT_EQ(model->state().repositories.front().name, "Old backup");
    ASSERT_EQ(model->state().sourceSets.size(), 1u);
    // Because backing up here was left checked, connecting creates one set holding the home folder
    // and pointing at the new destination.
    EXPECT_EQ(model->state().sourceSets.front().paths, std::vector{home.string()});
    EXPECT_EQ(model->state().sourceSets.front().destinationIDs,
              std::vector{model->state().repositories.front().id});
    EXPECT_FALSE(model->state().needsOnboarding);
    // Onboarding is finished and its sheet is gone, and the view moves to the snapshots tab for
    // restoring.
    EXPECT_EQ(view.onboardingSheet(), nullptr);
    EXPECT_FALSE(setup && setup->isVisible());
    EXPECT_EQ(view.selection().selected(), Tab::snapshots);
}

TEST_F(ConnectExistingBackupTest, FirstRunAsksOnceWhetherThisComputerBacksUpIntoIt) {
    configure({}, {});
    model = makeModel();
    // A backup kept inside the home folder would take in its own copies once this computer
    // backs up into it: refused, but connected when this computer does not.
    const auto inside = home / "Backups";
    std::filesystem::create_directories(home);
    // Moves the repository into the home folder, so backing the home folder up into it would
    // include the backup itself.
    std::filesystem::rename(backup, inside);
    const struct {
        const char* label;
        bool backUpHere;
        bool connects;
    } cases[] = {
        {"backing up the home folder into it", true, false},
        {"only restoring from it", false, true},
    };
    // The refused case runs first and leaves no repository, so the second case can connect the
    // same folder without meeting the already-connected refusal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        bool connected = false;
        // The callback runs only when the sheet connects, which lets each case check whether it
        // did.
        ExistingBackupSheet sheet(*model, dialogs, [&] { connected = true; });
        sheet.show();
        part<QCheckBox>(sheet, "existingBackup.backUpHere")->setChecked(c.backUpHere);
        part<QLineEdit>(sheet, "existingBackup.path")->setText(QString::fromStdString(inside));
        passwordField(sheet)->setText(QString::fromLatin1(sheetPassword));
        part<QPushButton>(sheet, "existingBackup.connect")->click();
        ASSERT_TRUE(waitFor([&] { return !sheet.isWorking(); }));
        EXPECT_EQ(connected, c.connects);
        EXPECT_EQ(model->state().repositories.size(), c.connects ? 1u : 0u);
        // In neither case does the sheet create a source set in this test; only the repository
        // count differs between the cases.
        EXPECT_TRUE(model->state().sourceSets.empty());
        if (!c.connects) {
            EXPECT_TRUE(sheet.errorMessage().startsWith(
                QStringLiteral("This folder is inside your home folder")))
                << sheet.errorMessage().toStdString();
        }
    }
    // Kept for restoring, it stays so when a first folder is chosen: the set made lists it
    // not, and nothing is backed up into it until Back up here.
    ASSERT_EQ(model->addSourceFolders({(home / "Documents").string()}, std::nullopt), std::nullopt);
    ASSERT_EQ(model->state().sourceSets.size(), 1u);
    EXPECT_TRUE(model->state().sourceSets.front().destinationIDs.empty());
}

} // namespace
} // namespace stowlark
