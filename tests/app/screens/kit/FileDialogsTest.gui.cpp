/*
 * Tests QtFileDialogs and the helpers that turn a proposed file name into a plain, unused one.
 * chooseFolders and chooseSaveFile block in a modal dialog's event loop, so answerDialog queues a
 * zero-delay timer before the call; once the loop runs, the timer finds the active modal
 * QFileDialog, hands it to a check and rejects it so the call returns. The name tests are tables
 * of proposed and expected names.
 */
#include "app/screens/kit/FileDialogs.hpp"

#include "tests/support/TestSupport.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

/// answerDialog hands the next modal file dialog to `inspect` and then cancels it.
void answerDialog(const std::function<void(QFileDialog&)>& inspect) {
    // A zero-delay timer fires only once the event loop runs, which here is inside the modal
    // dialog, so it must be queued before the blocking call.
    QTimer::singleShot(0, [inspect] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        inspect(*dialog);
        dialog->reject();
    });
}

TEST(FileDialogsTest, AFolderDialogForSeveralFoldersIsQtsOwnWithViewsThatSelectSeveral) {
    QtFileDialogs dialogs;
    // Runs with single and with several folders; with one, only mode and title are checked.
    for (bool multiple : {false, true}) {
        SCOPED_TRACE(multiple);
        bool inspected = false;
        answerDialog([&](QFileDialog& dialog) {
            inspected = true;
            EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose the folders to protect"));
            if (!multiple) {
                return; // a native dialog where the desktop has one
            }
            // Qt's own dialog names its views listView and treeView; both must select several
            // items.
            for (const char* name : {"listView", "treeView"}) {
                auto* view = dialog.findChild<QAbstractItemView*>(QLatin1String(name));
                ASSERT_NE(view, nullptr) << name;
                EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection) << name;
            }
        });
        const auto chosen = dialogs.chooseFolders(
            nullptr, {.message = QStringLiteral("Choose the folders to protect"),
                      .prompt = {},
                      .multiple = multiple,
                      .canCreateFolders = false});
        EXPECT_TRUE(inspected);
        EXPECT_TRUE(chosen.isEmpty()); // cancelled
    }
}

TEST(FileDialogsTest, AProposedFileNameNamesNoOtherFolder) {
    struct Case {
        const char* proposed;
        const char* plain;
    };
    // Each slash becomes a dash and so does a leading dot: "../../.bashrc" becomes "..-..-.bashrc"
    // and then "-.-..-.bashrc".
    const Case cases[] = {
        {"sheet.pdf", "sheet.pdf"},
        {"a/b.pdf", "a-b.pdf"},
        {"../../.bashrc", "-.-..-.bashrc"},
        {"/etc/passwd", "-etc-passwd"},
        {".hidden.pdf", "-hidden.pdf"},
        {"x.y.pdf", "x.y.pdf"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed);
        EXPECT_EQ(plainFileName(QString::fromUtf8(c.proposed)), QString::fromUtf8(c.plain));
    }
}

// A second recovery sheet for the same destination name must not meet a "Replace?" question
// whose default keeps the first sheet, whose password opens nothing.
TEST(FileDialogsTest, AProposedNameAlreadyTakenBecomesTheNextFreeOne) {
    const test::TemporaryFolder folder;
    // With sheet.pdf and sheet (2).pdf taken, the next is sheet (3).pdf, counted before the
    // extension; a name without one gets the suffix at its end.
    for (const char* taken : {"sheet.pdf", "sheet (2).pdf", "notes", ".profile"}) {
        test::writeFile(folder / taken, "x");
    }
    const QDir dir(QString::fromStdString(folder.path().string()));
    struct Case {
        const char* proposed;
        const char* expected;
    };
    const Case cases[] = {
        {"free.pdf", "free.pdf"}, {"sheet.pdf", "sheet (3).pdf"}, {"notes", "notes (2)"},
        {".profile", "-profile"}, {"a/sheet.pdf", "a-sheet.pdf"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed);
        EXPECT_EQ(unusedFileName(dir, QString::fromUtf8(c.proposed)),
                  QString::fromUtf8(c.expected));
    }
}

// HOME points at a temporary folder that already holds the proposed name, so the dialog must
// propose its (2) form there; HOME is set back after the dialog returns.
TEST(FileDialogsTest, TheSaveDialogProposesAFreeNameInTheHomeFolder) {
    const test::TemporaryFolder home;
    test::writeFile(home / "Stowlark recovery sheet — Disk.pdf", "old");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    QString proposed;
    // The dialog's first selected file is the name it proposes; it is read before the dialog is
    // cancelled.
    answerDialog([&](QFileDialog& dialog) { proposed = dialog.selectedFiles().value(0); });
    QtFileDialogs().chooseSaveFile(nullptr, QStringLiteral("Stowlark recovery sheet — Disk.pdf"),
                                   QStringLiteral("PDF document (*.pdf)"));
    qputenv("HOME", oldHome);
    EXPECT_EQ(QFileInfo(proposed).fileName(),
              QStringLiteral("Stowlark recovery sheet — Disk (2).pdf"));
}

} // namespace
} // namespace stowlark
