/*
 * Drives the onboarding sheet through its own widgets, from the welcome page to a finished first
 * backup. The fixture builds a model whose sandbox reports Full Disk Access as unknown. It also
 * builds a coordinator on that model's driver, credentials, store and clock, and a view inside a
 * QDialog. Fake file dialogs answer the folder choosers and the saves. The walk test checks the
 * header, the dots, the primary button and the folder callouts at each step, and takes screenshots
 * in both palettes. The failure tests make the creation fail after the sheet was saved, check the
 * footer and the Log, and then finish with a new destination. HOME points into the test folder
 * while each test runs.
 */
#include "app/screens/onboarding/OnboardingView.hpp"

#include "app/screens/kit/BusyIndicator.hpp"
#include "app/screens/kit/CalloutBox.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/kit/SymbolView.hpp"
#include "app/screens/onboarding/DestinationPanel.hpp"
#include "app/screens/onboarding/OnboardingFlow.hpp"
#include "app/screens/onboarding/OnboardingTexts.hpp"
#include "app/screens/onboarding/OnboardingWelcome.hpp"
#include "app/screens/onboarding/ProgressDots.hpp"
#include "app/screens/onboarding/SourcesPanel.hpp"
#include "app/screens/recovery/CreationFailure.hpp"
#include "app/screens/recovery/RecoverySheetPanel.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/secrets/KeychainError.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "setup/onboarding/OnboardingCoordinator.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/app/screens/onboarding/OnboardingTestSupport.hpp"
#include "tests/support/PdfReading.hpp"
#include "tests/support/qt/FakeFileDialogs.hpp"
#include "tests/support/qt/Screenshots.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

using Step = OnboardingCoordinator::Step;
using testing::ElementsAre;

class OnboardingViewTest : public ModelFixture {
protected:
    // This lies under the fixture's folder. SetUp puts two files in it so that Documents and
    // Pictures exist to be chosen.
    std::filesystem::path home = folder / "home";
    // This holds HOME as it was before the test so that TearDown can put it back. It stays empty
    // when HOME was unset.
    std::optional<std::string> savedHome;

    // The style is set once for the whole suite, before any test builds its widgets.
    static void SetUpTestSuite() { QApplication::setStyle(QStringLiteral("Fusion")); }

    void SetUp() override {
        writeFile(home / "Documents/notes.txt", "what must not be lost\n");
        writeFile(home / "Pictures/cat.txt", "a picture of a cat\n");
        // HOME is given here to the fixture's environment and below to the process itself.
        environment["HOME"] = home.string();
        // Whatever reads the process's home (restic's own cache among them) stays in here.
        if (const char* current = std::getenv("HOME")) {
            savedHome = current;
        }
        // The last argument 1 overwrites any HOME that is already set.
        setenv("HOME", home.c_str(), 1);
        // The walk ends on the permission step as met where access cannot be read: no probe.
        auto settings = options();
        // Because the status is unknown, step 4 offers a "checkAgain" button, which the walk test
        // expects.
        settings.sandbox = sandboxAnswering(FullDiskAccess::Status::unknown);
        model = makeModel(settings);
        // The coordinator is built after the model because it takes the model's driver,
        // credentials, store and clock.
        coordinator = std::make_shared<OnboardingCoordinator>(model->sharedDriver(),
                                                              model->sharedCredentials(),
                                                              model->sharedStore(), model->clock());
        // The dialog owns the layout and, through it, the view. Deleting the dialog therefore
        // deletes the view.
        sheet = new QDialog;
        // A fixed size keeps every screenshot the same size.
        sheet->resize(780, 700);
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        // The dialogs are a fixture member, so they stay alive for as long as the view does.
        view = new OnboardingView(*model, coordinator, dialogs);
        layout->addWidget(view);
        // The dialog is shown and the events are processed so that isVisible checks hold from the
        // first line of each test.
        sheet->show();
        QApplication::processEvents();
    }

    void TearDown() override {
        // The dialog goes before the model because the view was built on *model and must not
        // outlive it.
        delete sheet;
        model.reset();
        if (savedHome) {
            setenv("HOME", savedHome->c_str(), 1);
        }
        // Every test after this one starts in the light palette.
        QApplication::setPalette(lightPalette());
    }

    OnboardingFlow& flow() const { return view->flow(); }

    /// pressReturn is Return typed into the widget with the focus, or the sheet.
    void pressReturn() const {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : sheet;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers the key at once. settleEvents then lets the step change and its
        // deferred deletions run.
        QApplication::sendEvent(target, &press);
        settleEvents();
    }

    static void settleEvents() {
        QApplication::processEvents();
        // processEvents alone leaves objects queued by deleteLater in place. This deletes them, so
        // a later findChild or panel() does not find a panel from an earlier step.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static bool waitUntil(const std::function<bool()>& condition) {
        QElapsedTimer timer;
        timer.start();
        // Polls for up to 120 seconds, in slices of 20 ms, because the work off the GUI thread
        // reports back through the event loop.
        while (!condition() && timer.elapsed() < 120'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        settleEvents();
        // The condition is checked once more after settling, so a timeout returns false and the
        // caller's ASSERT fails.
        return condition();
    }

    void type(QLineEdit* field, const QString& text) const {
        // Focus comes first so that a later pressReturn reaches this field. The old text is then
        // selected and deleted, so the field ends up holding exactly the given text.
        field->setFocus();
        field->selectAll();
        field->del();
        field->insert(text);
        settleEvents();
    }

    /// shoot writes the sheet as it is now in the light and the dark palette.
    void shoot(const std::string& name) const {
        // Each call writes two files, "<name>-light.png" and "<name>-dark.png".
        for (const auto& [suffix, palette] :
             {std::pair{"light", lightPalette()}, std::pair{"dark", darkPalette()}}) {
            QApplication::setPalette(palette);
            settleEvents();
            const QString file = screenshotFolder().filePath(QString::fromStdString(name) + "-" +
                                                             QLatin1String(suffix) + ".png");
            EXPECT_TRUE(sheet->grab().save(file)) << name;
        }
        // The light palette is restored so the checks that follow run under it.
        QApplication::setPalette(lightPalette());
        settleEvents();
    }

    // The header is read through its accessible name, which is the same string that
    // OnboardingTexts::headerLabel builds.
    QString header() const { return accessibleName(view->header()); }

    /// continueEnabledFor types the name and the path and tells whether the button acts.
    bool continueEnabledFor(const QString& name, const QString& path) const {
        // The panel can only be cast while the destination step is showing.
        auto* panel = qobject_cast<DestinationPanel*>(view->panel());
        type(panel->nameField(), name);
        type(panel->pathField(), path);
        return view->primaryButton()->isEnabled();
    }

    std::unique_ptr<AppModel> model;
    FakeFileDialogs dialogs;
    std::shared_ptr<OnboardingCoordinator> coordinator;
    QDialog* sheet = nullptr;
    OnboardingView* view = nullptr;
};

TEST_F(OnboardingViewTest, WalksFromTheWelcomePageToARunningFirstBackup) {
    // The welcome page first; Return acts as "Get started".
    ASSERT_TRUE(view->welcome()->isVisible());
    EXPECT_EQ(view->welcome()->getStartedButton()->objectName(),
              QStringLiteral("onboarding.continue"));
    shoot("onboarding-welcome");
    pressReturn();
    ASSERT_FALSE(view->welcome()->isVisible());

    // Step 1: the home folder, so "Continue" at once.
    EXPECT_EQ(header(), OnboardingTexts::headerLabel(Step::chooseWhatToBackUp));
    // "Step 1 of 4. What should Stowlark protect?. " — the full stop follows the question mark.
    EXPECT_TRUE(header().startsWith("Step 1 of 4. What should Stowlark protect?. "));
    EXPECT_EQ(view->dots()->current(), 0);
    // The current dot is 22 wide and the dots not yet reached are 8 wide.
    EXPECT_EQ(view->dots()->dotWidth(0), 22);
    for (int index = 1; index < 4; ++index) {
        EXPECT_EQ(view->dots()->dotWidth(index), 8);
        EXPECT_FALSE(view->dots()->isReached(index));
    }
    // With nothing chosen yet, the only source is the home folder.
    EXPECT_THAT(accessibleNames(view, "sourceRow"),
                ElementsAre("Will back up " + QString::fromStdString(home.string())));
    EXPECT_EQ(view->primaryButton()->text(), QStringLiteral("Continue"));
    EXPECT_TRUE(view->primaryButton()->isEnabled());

    // Two folders chosen replace the home folder, in the chooser's order; a cancelled chooser
    // changes nothing.
    auto* sources = qobject_cast<SourcesPanel*>(view->panel());
    ASSERT_NE(sources, nullptr);
    const auto pictures = (home / "Pictures").string();
    const auto documents = (home / "Documents").string();
    // The first click returns two folders. The empty list then stands for a cancelled chooser.
    dialogs.folders = {QString::fromStdString(pictures), QString::fromStdString(documents)};
    sources->chooseButton()->click();
    dialogs.folders = {};
    sources->chooseButton()->click();
    settleEvents();
    // The cancelled chooser is still recorded, so there are two requests.
    ASSERT_EQ(dialogs.folderRequests.size(), 2U);
    EXPECT_EQ(dialogs.folderRequests[0].message, QStringLiteral("Choose the folders to protect"));
    EXPECT_TRUE(dialogs.folderRequests[0].multiple);
    EXPECT_FALSE(dialogs.folderRequests[0].canCreateFolders);
    // Pictures comes before Documents, which is the order the chooser gave them in.
    EXPECT_THAT(accessibleNames(view, "sourceRow"),
                ElementsAre("Will back up " + QString::fromStdString(pictures),
                            "Will back up " + QString::fromStdString(documents)));
    shoot("onboarding-step1-sources");
    view->primaryButton()->click();
    settleEvents();

    // Step 2: the name and a folder that may hold the copies.
    ASSERT_EQ(flow().step(), Step::chooseWhere);
    EXPECT_EQ(header(), OnboardingTexts::headerLabel(Step::chooseWhere));
    EXPECT_EQ(view->dots()->current(), 1);
    EXPECT_TRUE(view->dots()->isReached(1));
    // Both the name and the path are empty, so Continue is off.
    EXPECT_FALSE(view->primaryButton()->isEnabled());
    pressReturn();
    EXPECT_EQ(flow().step(), Step::chooseWhere) << "Return acts only when the button does";
    auto* destination = qobject_cast<DestinationPanel*>(view->panel());
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(accessibleName(destination->nameField()), QStringLiteral("Destination name"));
    EXPECT_EQ(accessibleName(destination->pathField()), QStringLiteral("Destination folder"));

    writeFile(folder / "used/old.txt", "something\n");
    // A backup's config and key, and someone's settings: setting up makes a new backup, which
    // restic refuses beside anything named "config".
    writeFile(folder / "backup/config", "encrypted");
    // A file under keys/ beside the config file looks like a backup that restic made.
    writeFile(folder / "backup/keys/5f1e", "encrypted");
    writeFile(folder / "settings/config", "colour = blue\n");
    struct Case {
        std::string label;
        QString name;
        QString path;
        bool enabled;
        QString calloutTitle;
        QString calloutSymbol;
    };
    const QString refusal = QStringLiteral("This folder cannot be used");
    // Each case types a name and a path, then checks whether Continue acts and which callout
    // shows. For example, " ~/Pictures/Backups\t" is trimmed, ~ becomes home, and the result lands
    // inside the chosen Pictures folder, so it is refused. A blank path shows no callout at all. A
    // missing name still shows the "A new folder" callout, but Continue stays off.
    const Case cases[] = {
        {"no name", "", QString::fromStdString((folder / "repo").string()), false, "A new folder",
         "folder.badge.plus"},
        {"blank path", "Backup disk", "   ", false, {}, {}},
        {"relative path", "Backup disk", "backups", false, refusal, "exclamationmark.octagon"},
        {"inside a chosen folder", "Backup disk",
         QString::fromStdString((home / "Documents/Backups").string()), false, refusal,
         "exclamationmark.octagon"},
        {"inside a chosen folder by ~", "Backup disk", " ~/Pictures/Backups\t", false, refusal,
         "exclamationmark.octagon"},
        {"a folder with items", "Backup disk", QString::fromStdString((folder / "used").string()),
         true, "Worth knowing", "exclamationmark.triangle"},
        {"a file, not a folder", "Backup disk",
         QString::fromStdString((folder / "used/old.txt").string()), false, refusal,
         "exclamationmark.octagon"},
        {"below a file", "Backup disk",
         QString::fromStdString((folder / "used/old.txt/Backups").string()), false, refusal,
         "exclamationmark.octagon"},
        {"a new folder", "Backup disk", QString::fromStdString((folder / "repo").string()), true,
         "A new folder", "folder.badge.plus"},
        {"a folder holding a backup", "Backup disk",
         QString::fromStdString((folder / "backup").string()), false, refusal,
         "exclamationmark.octagon"},
        {"a stray config", "Backup disk", QString::fromStdString((folder / "settings").string()),
         false, refusal, "exclamationmark.octagon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(continueEnabledFor(c.name, c.path), c.enabled);
        CalloutBox* callout = destination->verdictCallout();
        // A callout must be present exactly when the case names a title.
        ASSERT_EQ(callout != nullptr, !c.calloutTitle.isEmpty());
        if (callout) {
            EXPECT_EQ(callout->titleLabel()->text(), c.calloutTitle);
            // The symbol is read from the SymbolView inside the callout.
            EXPECT_EQ(callout->findChild<SymbolView*>()->symbol(), c.calloutSymbol);
        }
        if (c.label == "inside a chosen folder") {
            shoot("onboarding-step2-refused");
        }
        if (c.label == "a file, not a folder") {
            shoot("onboarding-step2-file");
        }
        if (c.label == "a folder holding a backup") {
            shoot("onboarding-step2-holds-backup");
        }
    }

    // The chooser fills an empty name with the folder's name but never a typed one.
    type(destination->nameField(), "");
    // The name field is empty, so choosing the folder fills in its last component, "repo".
    dialogs.folders = {QString::fromStdString((folder / "repo").string())};
    destination->chooseButton()->click();
    EXPECT_EQ(dialogs.folderRequests.back().message,
              QStringLiteral("Choose where the backup should be kept"));
    EXPECT_FALSE(dialogs.folderRequests.back().multiple);
    EXPECT_TRUE(dialogs.folderRequests.back().canCreateFolders);
    EXPECT_EQ(destination->nameField()->text(), QStringLiteral("repo"));
    EXPECT_EQ(destination->pathField()->text(), QString::fromStdString((folder / "repo").string()));
    type(destination->nameField(), "Backup disk");
    // The name that was typed survives the second choice.
    destination->chooseButton()->click();
    EXPECT_EQ(destination->nameField()->text(), QStringLiteral("Backup disk"));
    shoot("onboarding-step2-destination");

    // Continue prepares the sheet off the GUI thread: the button stays disabled meanwhile, so a
    // second press prepares nothing more.
    view->primaryButton()->click();
    view->primaryButton()->click();
    settleEvents();
    ASSERT_EQ(flow().step(), Step::saveRecoverySheet);
    EXPECT_EQ(header(), OnboardingTexts::headerLabel(Step::saveRecoverySheet));
    // The sheet is drawn off the GUI thread. Its password is kept here so it can be compared with
    // the PDF and the keychain.
    ASSERT_TRUE(waitUntil([&] { return flow().sheet().has_value(); }));
    const auto password = flow().sheet()->password;
    EXPECT_EQ(flow().sheet()->repositoryName, "Backup disk");
    EXPECT_FALSE(view->busyIndicator()->isVisible());

    // The confirmation: the sheet saved and the phrase, apart from case and blanks around it.
    // A save that fails says so in the footer and ticks nothing.
    auto* recovery = qobject_cast<RecoverySheetPanel*>(view->panel());
    ASSERT_NE(recovery, nullptr);
    auto* saved = recovery->findChild<QCheckBox*>(QStringLiteral("recoverySheet.saved"));
    auto* phrase = recovery->findChild<QLineEdit*>(QStringLiteral("recoverySheet.confirmation"));
    auto* save = recovery->findChild<QPushButton*>(QStringLiteral("recoverySheet.save"));
    ASSERT_TRUE(saved && phrase && save);
    EXPECT_EQ(view->primaryButton()->text(), QStringLiteral("Create and start backing up"));
    EXPECT_FALSE(view->primaryButton()->isEnabled());
    // The folder "missing" does not exist, so this save fails.
    dialogs.saveFile = QString::fromStdString((folder / "missing/sheet.pdf").string());
    save->click();
    settleEvents();
    EXPECT_EQ(view->errorLabel()->text(), QStringLiteral("Could not save the recovery sheet."));
    EXPECT_FALSE(saved->isChecked());
    dialogs.saveFile = QString::fromStdString((folder / "sheet.pdf").string());
    save->click();
    settleEvents();
    // The proposed file name carries the destination's name.
    EXPECT_EQ(dialogs.proposedNames.back(),
              QStringLiteral("Stowlark recovery sheet — Backup disk.pdf"));
    EXPECT_TRUE(saved->isChecked());
    const auto bytes = readFile(folder / "sheet.pdf");
    const auto pages = pdfPageTexts({bytes.begin(), bytes.end()});
    ASSERT_FALSE(pages.empty());
    // The first page of the saved PDF must contain the password.
    EXPECT_NE(pages.front().find(password), std::string::npos);
    // A trailing full stop is not accepted, but the case and blanks around the phrase do not
    // matter, as the next entry shows.
    type(phrase, "I have saved the password.");
    EXPECT_FALSE(view->primaryButton()->isEnabled());
    type(phrase, "  i HAVE saved the PASSWORD\t");
    EXPECT_TRUE(view->primaryButton()->isEnabled());
    // Unticking the box turns Continue off again. Both the box and the phrase are needed.
    saved->click();
    EXPECT_FALSE(view->primaryButton()->isEnabled());
    saved->click();
    EXPECT_TRUE(view->primaryButton()->isEnabled());
    shoot("onboarding-step3-recovery-sheet");

    // Creating: the button is disabled and the indicator turns while restic works.
    pressReturn();
    EXPECT_TRUE(flow().isWorking());
    EXPECT_FALSE(view->primaryButton()->isEnabled());
    EXPECT_TRUE(view->busyIndicator()->isVisible());
    // If the wait fails, the flow's error message is printed.
    ASSERT_TRUE(waitUntil([&] { return flow().step() == Step::grantFullDiskAccess; }))
        << flow().errorMessage().value_or("").toStdString();

    // The destination, its password and the source set "Everything" exist, and the first
    // backup started at once.
    ASSERT_EQ(model->state().repositories.size(), 1U);
    const auto repository = model->state().repositories.front();
    EXPECT_EQ(repository.name, "Backup disk");
    EXPECT_EQ(repository.backend, RepositoryBackend::localFolder((folder / "repo").string()));
    EXPECT_EQ(credentials->secret(SecretKind::repositoryPassword, repository.id), password);
    ASSERT_EQ(model->state().sourceSets.size(), 1U);
    EXPECT_EQ(model->state().sourceSets.front().name, "Everything");
    // The source set keeps the order the chooser gave.
    EXPECT_EQ(model->state().sourceSets.front().paths,
              (std::vector<std::string>{pictures, documents}));
    // The first backup is either still running or already recorded as a run.
    EXPECT_TRUE(model->state().activity.contains(repository.id) ||
                !model->history().recentRuns(1, repository.id).empty());

    // Step 4: the permission, the dots all reached and the last one wide, and "Done".
    EXPECT_EQ(header(), OnboardingTexts::headerLabel(Step::grantFullDiskAccess));
    EXPECT_TRUE(header().startsWith("Step 4 of 4. One permission to grant. "));
    for (int index = 0; index < 4; ++index) {
        EXPECT_TRUE(view->dots()->isReached(index));
        EXPECT_EQ(view->dots()->dotWidth(index), index == 3 ? 22 : 8);
    }
    EXPECT_EQ(view->primaryButton()->text(), QStringLiteral("Done"));
    EXPECT_TRUE(view->primaryButton()->isEnabled());
    auto* checkAgain = view->findChild<QPushButton*>(QStringLiteral("checkAgain"));
    // This button is there because the status is unknown.
    ASSERT_NE(checkAgain, nullptr) << "Full Disk Access is unknown here";
    shoot("onboarding-step4-full-disk-access");
    // settle waits for the running backup, so its outcome can be read.
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(model->history().recentRuns(1, repository.id).front().outcome, RunOutcome::succeeded);

    // "Done" ends the onboarding.
    int finished = 0;
    // Counts how many times finished is emitted. Done must emit it exactly once.
    QObject::connect(&flow(), &OnboardingFlow::finished, [&finished] { ++finished; });
    view->primaryButton()->click();
    EXPECT_FALSE(model->state().needsOnboarding);
    EXPECT_EQ(finished, 1);
}

/// FailedCreation is one way the creation fails: what makes it fail (returning the folder to
/// type) and what the footer's sentence then starts with and holds.
struct FailedCreation {
    // arrange prepares the failure and returns the folder to type at step 2.
    std::function<std::string()> arrange;
    QString sentenceStart;
    QString sentenceHolds;
    std::string screenshot;
    /// beforeCreating changes the folder after it was judged, just before the creation starts.
    std::function<void()> beforeCreating = {};
};

// A failed creation says what failed in its own words, writes it to the Log, and goes back
// to the folder step, where the folder can be changed; Continue then draws a new sheet.
class OnboardingFailureTest : public OnboardingViewTest {
protected:
    // Saves the sheet, confirms it and creates. It then checks the failure and finishes the
    // onboarding with a different destination.
    void failAndRecover(const FailedCreation& failure) {
        const auto place = failure.arrange();
        // getStarted leaves the welcome page without pressing a key. The click then continues with
        // the home folder as the source.
        flow().getStarted();
        view->primaryButton()->click();
        settleEvents();
        ASSERT_TRUE(continueEnabledFor("Nowhere", QString::fromStdString(place)));
        view->primaryButton()->click();
        ASSERT_TRUE(waitUntil([&] { return flow().sheet().has_value(); }));
        const auto firstPassword = flow().sheet()->password;
        // The sheet is saved under a known path so that the failure sentence can name it.
        const auto savedSheet = folder / "Nowhere recovery sheet.pdf";
        dialogs.saveFile = QString::fromStdString(savedSheet.string());
        view->panel()->findChild<QPushButton*>(QStringLiteral("recoverySheet.save"))->click();
        confirmSheet();
        // This runs after the folder was judged usable, just before the creation starts.
        if (failure.beforeCreating) {
            failure.beforeCreating();
        }
        view->primaryButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !flow().isWorking(); }));

        ASSERT_TRUE(flow().errorMessage().has_value());
        const QString sentence = *flow().errorMessage();
        EXPECT_TRUE(sentence.startsWith(failure.sentenceStart)) << sentence.toStdString();
        EXPECT_TRUE(sentence.contains(failure.sentenceHolds)) << sentence.toStdString();
        // The sheet saved for it opens nothing: the failure names its file as void.
        EXPECT_TRUE(sentence.endsWith(QString::fromStdString(
            " The recovery sheet saved as “" + savedSheet.string() +
            "” is void: no destination was created with its password. Delete it.")))
            << sentence.toStdString();
        EXPECT_TRUE(view->errorLabel()->isVisible());
        // A failed creation stores no destination.
        EXPECT_TRUE(model->store().repositories().empty());
        const auto logged = model->history().logEntries(std::nullopt, LogLevel::error, 10);
        // Exactly one error reaches the Log for the failed creation.
        ASSERT_EQ(logged.size(), 1u);
        // The Log keeps the cause and the destination (it may shorten paths in it).
        EXPECT_NE(logged.front().message.find(failure.sentenceHolds.toStdString()),
                  std::string::npos)
            << logged.front().message;
        EXPECT_NE(logged.front().message.find("“Nowhere”"), std::string::npos);

        // Back in the folder step, with what was typed, and no sheet drawn yet.
        EXPECT_EQ(flow().step(), Step::chooseWhere);
        EXPECT_FALSE(flow().sheet().has_value());
        auto* destination = qobject_cast<DestinationPanel*>(view->panel());
        ASSERT_NE(destination, nullptr);
        EXPECT_EQ(destination->pathField()->text(), QString::fromStdString(place));
        EXPECT_EQ(view->primaryButton()->text(), QStringLiteral("Continue"));
        shoot(failure.screenshot);

        // Fixed, the next Continue draws a new sheet, and the creation goes through.
        credentials->failure = nullptr;
        ASSERT_TRUE(continueEnabledFor("Elsewhere",
                                       QString::fromStdString((folder / "Elsewhere").string())));
        view->primaryButton()->click();
        EXPECT_FALSE(flow().errorMessage().has_value());
        ASSERT_TRUE(waitUntil([&] { return flow().sheet().has_value(); }));
        // A new sheet with a different password is drawn, which is why the first sheet is void.
        EXPECT_NE(flow().sheet()->password, firstPassword);
        EXPECT_EQ(view->primaryButton()->text(), QStringLiteral("Create and start backing up"));
        // The new sheet must be confirmed again before the button acts.
        EXPECT_FALSE(view->primaryButton()->isEnabled());
        confirmSheet();
        view->primaryButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !flow().isWorking(); }));
        EXPECT_EQ(flow().step(), Step::grantFullDiskAccess);
        EXPECT_EQ(model->store().repositories().size(), 1u);
    }

    // The box is clicked only when it is unticked, because a click toggles it. The phrase is typed
    // without a full stop.
    void confirmSheet() const {
        auto* recovery = qobject_cast<RecoverySheetPanel*>(view->panel());
        ASSERT_NE(recovery, nullptr);
        auto* saved = recovery->findChild<QCheckBox*>(QStringLiteral("recoverySheet.saved"));
        if (!saved->isChecked()) {
            saved->click();
        }
        type(recovery->findChild<QLineEdit*>(QStringLiteral("recoverySheet.confirmation")),
             "I have saved the password");
    }
};

// The credentials throw a keychain error when the password is stored, after restic already ran in
// "Keyring".
TEST_F(OnboardingFailureTest, AKeyringThatRefusesThePasswordIsNamedAsTheKeyring) {
    failAndRecover({
        [&] {
            credentials->failure = std::make_exception_ptr(KeychainError::unexpectedStatus(
                2, "add", "Cannot create an item in a locked collection"));
            return (folder / "Keyring").string();
        },
        QString::fromUtf8(keyringRefusedSentence.data(),
                          static_cast<qsizetype>(keyringRefusedSentence.size())),
        "Cannot create an item in a locked collection",
        "onboarding-failed-keyring",
    });
}

// A file named config that appears once the folder was judged is still refused before restic
// runs, in words that say why, not restic's "try again".
TEST_F(OnboardingFailureTest, AConfigFileThatAppearsBeforeCreatingIsRefusedInPlainWords) {
    // "Taken" does not exist when it is judged, so it passes as a new folder. Its config file is
    // written only just before the creation.
    failAndRecover({
        [&] { return (folder / "Taken").string(); },
        "This folder holds a file named “config” that is not a backup",
        "restic cannot create a backup here",
        "onboarding-failed-restic",
        [&] { writeFile(folder / "Taken/config", "x"); },
    });
}

} // namespace
} // namespace stowlark::test
