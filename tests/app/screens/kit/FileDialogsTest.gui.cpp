#include "app/screens/kit/FileDialogs.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

/// answerDialog hands the next modal file dialog to `inspect` and then cancels it.
void answerDialog(const std::function<void(QFileDialog&)>& inspect) {
    QTimer::singleShot(0, [inspect] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        inspect(*dialog);
        dialog->reject();
    });
}

TEST(FileDialogsTest, AFolderDialogForSeveralFoldersIsQtsOwnWithViewsThatSelectSeveral) {
    QtFileDialogs dialogs;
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

} // namespace
} // namespace stowlark
