/*
 * Drives RecoverySheetPanel through fake file dialogs and finds its children by object name. The
 * panel shows only a busy state until `setSheet` supplies a sheet. After that it shows the
 * password, the Save, Print and Copy buttons, a "saved" check box and a confirmation field. Only a
 * completed save marks the sheet saved. Confirmation needs both the ticked box and the typed
 * phrase, and a new sheet resets both. Printing goes through the application-wide print copy, so
 * the file outlives the panel. The tests also pin accessible texts per variant, keyboard reach of
 * the password, and drawing in light and dark appearances.
 */
#include "app/screens/recovery/RecoverySheetPanel.hpp"

#include "app/screens/kit/CalloutBox.hpp"
#include "app/screens/recovery/RecoverySheetFiles.hpp"
#include "core/configuration/AtomicFile.hpp"
#include "setup/password/RecoverySheet.hpp"
#include "tests/app/screens/kit/KitRendering.hpp"
#include "tests/support/PdfReading.hpp"
#include "tests/support/TestSupport.hpp"
#include "tests/support/qt/FakeFileDialogs.hpp"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <sys/stat.h>

namespace stowlark {
namespace {

using Variant = RecoverySheetPanel::Variant;

// The password is a parameter so tests can swap in "ab-9", whose spoken form "a b dash 9" is short
// enough to compare.
RecoverySheet sampleSheet(std::string password = "K7pd-3xQm-Zr9w-Lf2a-Hs8v") {
    return {.repositoryName = "Garage disk",
            .backendKind = "Local folder",
            .resticLocation = "/media/a/Garage",
            .password = std::move(password),
            .createdAt = {},
            .resticVersion = "0.19.1",
            .hostName = "garage-pc"};
}

// Looks a child up by object name. A missing child records a test failure naming it and still
// returns the null pointer.
template <typename T> T* part(QWidget& panel, const char* name) {
    auto* widget = panel.findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

void click(QWidget& panel, const char* name) {
    part<QPushButton>(panel, name)->click();
}

// Encodes the Qt path with the local 8-bit encoding for `stat` and keeps only the permission bits,
// as the plain filesystem test does.
mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

class RecoverySheetPanelTest : public test::KitRenderingTest {
protected:
    // Stands in for the real file dialogs. It records the names proposed for saving and the paths
    // handed to a viewer, and answers a save with `saveFile`. While `saveFile` is unset, the
    // dialog acts as cancelled.
    test::FakeFileDialogs dialogs;
    // Holds the files the save tests write, and is removed with the fixture.
    test::TemporaryFolder folder;
};

TEST_F(RecoverySheetPanelTest, ShowsOnlyABusyIndicatorUntilASheetArrives) {
    RecoverySheetPanel panel(Variant::onboarding, dialogs);
    panel.show();
    // Before a sheet arrives, the password field is hidden and nothing can be confirmed.
    EXPECT_FALSE(part<QWidget>(panel, "recoverySheet.password")->isVisible());
    EXPECT_FALSE(panel.isConfirmed());
    panel.setSheet(sampleSheet());
    EXPECT_TRUE(part<QWidget>(panel, "recoverySheet.password")->isVisible());
    EXPECT_EQ(part<QLineEdit>(panel, "recoverySheet.password")->text(),
              QStringLiteral("K7pd-3xQm-Zr9w-Lf2a-Hs8v"));
}

TEST_F(RecoverySheetPanelTest, OnlyACompletedSaveTicksTheBox) {
    RecoverySheetPanel panel(Variant::onboarding, dialogs);
    panel.setSheet(sampleSheet());
    QStringList failures;
    QObject::connect(&panel, &RecoverySheetPanel::failed,
                     [&failures](const QString& sentence) { failures.append(sentence); });

    // `saveFile` is still unset, so the dialog cancels. It still records the file name proposed
    // from the repository name, and nothing counts as saved.
    click(panel, "recoverySheet.save"); // cancelled
    EXPECT_EQ(dialogs.proposedNames,
              QStringList{QStringLiteral("Stowlark recovery sheet — Garage disk.pdf")});
    EXPECT_FALSE(panel.isSheetSaved());

    // Printing and copying the password never count as saving the sheet.
    click(panel, "recoverySheet.print");
    click(panel, "recoverySheet.copy");
    EXPECT_FALSE(panel.isSheetSaved());

    // A path inside a missing folder makes the save throw. The panel turns that into a single
    // `failed` sentence and leaves the box unticked.
    dialogs.saveFile = QString::fromStdString((folder / "missing" / "sheet.pdf").string());
    click(panel, "recoverySheet.save");
    EXPECT_FALSE(panel.isSheetSaved());
    EXPECT_EQ(failures, QStringList{QStringLiteral("Could not save the recovery sheet.")});

    const auto path = folder / "Stowlark recovery sheet — Garage disk.pdf";
    dialogs.saveFile = QString::fromStdString(path.string());
    click(panel, "recoverySheet.save");
    EXPECT_TRUE(panel.isSheetSaved());
    // The panel's save writes the same owner-only file as RecoverySheetFiles::save.
    EXPECT_EQ(modeOf(*dialogs.saveFile), 0600);
    const auto bytes = readWholeFile(path, 10'000'000);
    const auto pages = test::pdfPageTexts({bytes.begin(), bytes.end()});
    ASSERT_FALSE(pages.empty());
    EXPECT_NE(pages.front().find("K7pd-3xQm-Zr9w-Lf2a-Hs8v"), std::string::npos);
    // The successful save emitted no new `failed` signal; the one sentence is still from the
    // missing-folder attempt.
    EXPECT_EQ(failures.size(), 1);
}

TEST_F(RecoverySheetPanelTest, PrintsAPrivateCopyThatOutlivesThePanel) {
    QString printed;
    {
        // The add-destination variant prints the same way as onboarding.
        RecoverySheetPanel panel(Variant::addDestination, dialogs);
        panel.setSheet(sampleSheet());
        click(panel, "recoverySheet.print");
        // Printing hands the written file to the fake viewer instead of saving, so exactly one
        // path is recorded.
        ASSERT_EQ(dialogs.opened.size(), 1);
        printed = dialogs.opened.front();
        EXPECT_TRUE(printed.endsWith(QStringLiteral("/Stowlark recovery sheet.pdf")));
        EXPECT_EQ(modeOf(printed), 0600);
        EXPECT_EQ(modeOf(QFileInfo(printed).absolutePath()), 0700);
        click(panel, "recoverySheet.print");
        // A second print rewrites the same private file and opens the same path again.
        EXPECT_EQ(dialogs.opened, QStringList({printed, printed}));
    }
    // The viewer opens the file later; the application's copy removes it when the application
    // goes.
    EXPECT_TRUE(QFileInfo::exists(printed));
    // The file still exists after the panel is gone because it belongs to
    // `applicationPrintCopy()`. That copy's folder is the printed file's folder; `decodeName`
    // turns the native path bytes into a QString for the comparison.
    EXPECT_EQ(
        QFile::decodeName(QByteArray::fromStdString(applicationPrintCopy().folder()->string())),
        QFileInfo(printed).absolutePath());
}

TEST_F(RecoverySheetPanelTest, CopyPutsThePasswordOnTheClipboard) {
    RecoverySheetPanel panel(Variant::onboarding, dialogs);
    panel.setSheet(sampleSheet());
    click(panel, "recoverySheet.copy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("K7pd-3xQm-Zr9w-Lf2a-Hs8v"));
    // Clearing the clipboard keeps the password from leaking into later tests.
    QGuiApplication::clipboard()->clear();
}

TEST_F(RecoverySheetPanelTest, ConfirmsOnlyWithTheBoxTickedAndThePhraseTyped) {
    RecoverySheetPanel panel(Variant::onboarding, dialogs);
    panel.setSheet(sampleSheet());
    int changes = 0;
    QObject::connect(&panel, &RecoverySheetPanel::confirmationChanged, [&changes] { ++changes; });
    auto* box = part<QCheckBox>(panel, "recoverySheet.saved");
    auto* field = part<QLineEdit>(panel, "recoverySheet.confirmation");
    struct Case {
        bool ticked;
        const char* typed;
        bool confirmed;
    };
    // The cases run in order on the same panel, each setting both the box and the field. The match
    // ignores letter case and surrounding spaces and tabs, but a trailing "!" or a changed word
    // fails. The last case unticks the box after a confirmed state.
    const Case cases[] = {
        {false, "I have saved the password", false},
        {true, "", false},
        {true, "I have saved the password", true},
        {true, " \ti HAVE saved THE password \t", true},
        {true, "I have saved the password!", false},
        {true, "I have saved my password", false},
        {false, " i have saved the password", false}, // unticked after a save
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.ticked ? " ticked" : ""));
        box->setChecked(c.ticked);
        field->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(panel.isConfirmed(), c.confirmed);
        // `typedConfirmation` returns the text exactly as typed, with spaces, tabs and case kept;
        // only the match is lenient.
        EXPECT_EQ(panel.typedConfirmation(), c.typed);
    }
    // `confirmationChanged` fires as the box or text changes, and the seven cases must produce at
    // least six emissions.
    EXPECT_GE(changes, 6);

    box->setChecked(true);
    field->setText(QStringLiteral("I have saved the password"));
    // With the box ticked and the phrase typed, a new sheet clears the saved state and the typed
    // text, so the user must confirm the new password afresh.
    panel.setSheet(sampleSheet("another-password"));
    EXPECT_FALSE(panel.isSheetSaved());
    EXPECT_EQ(panel.typedConfirmation(), "");
    EXPECT_FALSE(panel.isConfirmed());
}

TEST_F(RecoverySheetPanelTest, EachVariantHasItsOwnAccessibleLabels) {
    struct Case {
        Variant variant;
        const char* password;
        const char* save;
        const char* saveHint;
        const char* fieldHint;
    };
    // The password's accessible name is a variant-specific prefix plus the spoken spelling of
    // "ab-9". Only onboarding gives the save button a description; in the other variant the field
    // falls back to its placeholder.
    const Case cases[] = {
        {Variant::onboarding, "Your recovery password is a b dash 9", "Save as PDF…",
         "Saves the recovery sheet, including how to restore without Stowlark",
         "Typing this confirms you understand the password cannot be recovered"},
        {Variant::addDestination, "Recovery password: a b dash 9",
         // Without a hint of its own, Qt describes a field by its placeholder.
         "Save the recovery sheet as a PDF", "", "I have saved the password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        RecoverySheetPanel panel(c.variant, dialogs);
        panel.setSheet(sampleSheet("ab-9"));
        EXPECT_EQ(accessibleText(part<QWidget>(panel, "recoverySheet.password"), QAccessible::Name),
                  QString::fromUtf8(c.password));
        auto* save = part<QWidget>(panel, "recoverySheet.save");
        EXPECT_EQ(accessibleText(save, QAccessible::Name), QString::fromUtf8(c.save));
        EXPECT_EQ(accessibleText(save, QAccessible::Description), QString::fromUtf8(c.saveHint));
        auto* field = part<QWidget>(panel, "recoverySheet.confirmation");
        EXPECT_EQ(accessibleText(field, QAccessible::Name),
                  QStringLiteral("Type: I have saved the password"));
        EXPECT_EQ(accessibleText(field, QAccessible::Description), QString::fromUtf8(c.fieldHint));
        EXPECT_EQ(accessibleText(part<QWidget>(panel, "recoverySheet.saved"), QAccessible::Name),
                  QStringLiteral("Confirm you have saved the recovery sheet"));
        // Comparing the count with the bool expects one CalloutBox for onboarding and none for
        // add-destination.
        EXPECT_EQ(panel.findChildren<CalloutBox*>().size(), c.variant == Variant::onboarding);
    }
}

// Tab reaches the password, read only and selectable from the keys, and a screen reader then
// hears it spelled out, and each character the caret passes: text selectable alone takes the
// focus only by a click, and a label tells no caret.
TEST_F(RecoverySheetPanelTest, TabReachesThePasswordWhichTheKeysSelect) {
    // Both variants run in a real window, with a button placed before the panel, so Tab order can
    // be checked from outside the panel.
    for (const auto variant : {Variant::onboarding, Variant::addDestination}) {
        SCOPED_TRACE(variant == Variant::onboarding ? "onboarding" : "add destination");
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"));
        column->addWidget(before);
        auto* panel = new RecoverySheetPanel(variant, dialogs);
        column->addWidget(panel);
        panel->setSheet(sampleSheet("ab-9"));
        window.show();
        // The window must be active for the key clicks to move focus.
        QApplication::setActiveWindow(&window);
        before->setFocus();
        // One Tab from the button lands on the password, so the password is the panel's first
        // focus stop.
        QTest::keyClick(before, Qt::Key_Tab);
        auto* password = part<QLineEdit>(*panel, "recoverySheet.password");
        ASSERT_EQ(QApplication::focusWidget(), password);
        EXPECT_TRUE(accessibleText(password, QAccessible::Name).endsWith("a b dash 9"));
        EXPECT_TRUE(password->isReadOnly());
        // A screen reader follows the caret and the selection through the text.
        auto* text = QAccessible::queryAccessibleInterface(password)->textInterface();
        ASSERT_NE(text, nullptr);
        // The accessibility text interface exposes the raw password, while the name gives the
        // spelled-out form.
        EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("ab-9"));
        QTest::keyClick(password, Qt::Key_Home);
        EXPECT_EQ(text->cursorPosition(), 0);
        QTest::keyClick(password, Qt::Key_Right);
        EXPECT_EQ(text->cursorPosition(), 1);
        QTest::keyClick(password, Qt::Key_Home);
        QTest::keyClick(password, Qt::Key_End, Qt::ShiftModifier);
        EXPECT_EQ(password->selectedText(), QStringLiteral("ab-9"));
        int start = -1;
        int end = -1;
        ASSERT_EQ(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        // Home then Shift+End selects all four characters, from index 0 to 4, and the screen
        // reader sees that same range.
        EXPECT_EQ(std::pair(start, end), std::pair(0, 4));
        // What is selected copies as it did from the label; typing changes nothing.
        QTest::keyClick(password, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ab-9"));
        QTest::keyClicks(password, QStringLiteral("x"));
        // The field is read only, so typing leaves the password unchanged.
        EXPECT_EQ(password->text(), QStringLiteral("ab-9"));
        QTest::keyClick(password, Qt::Key_Tab);
        // The next Tab moves to the save button, which follows the password in focus order.
        EXPECT_EQ(QApplication::focusWidget(), part<QWidget>(*panel, "recoverySheet.save"));
    }
}

TEST_F(RecoverySheetPanelTest, DrawsBothVariantsInLightAndDark) {
    for (const auto& [name, variant] : {std::pair{"onboarding", Variant::onboarding},
                                        std::pair{"add-destination", Variant::addDestination}}) {
        // Each variant is drawn under its own name. The check runs for every appearance and
        // requires the password and the Print button text among the texts shown.
        render(
            QStringLiteral("recovery-sheet-%1").arg(QLatin1String(name)), 564,
            [this, variant = variant] {
                auto* panel = new RecoverySheetPanel(variant, dialogs);
                panel->setSheet(sampleSheet());
                return panel;
            },
            [](QWidget& panel, Appearance) {
                const auto texts = shownTexts(panel);
                EXPECT_TRUE(texts.contains(QStringLiteral("K7pd-3xQm-Zr9w-Lf2a-Hs8v")));
                EXPECT_TRUE(texts.contains(QStringLiteral("Print…")));
            });
    }
}

} // namespace
} // namespace stowlark
