/*
 * Checks how message boxes are titled and sized. shownWindowTitle appends the application's name
 * after a dash unless the title is empty or is already that name. fitToTitle widens a box to at
 * least the width titleBarWidth gives for the shown title, capped by the screen's width, and keeps
 * the box's texts. The test also writes screenshots of a fitted box.
 */
#include "app/screens/kit/MessageBoxes.hpp"

#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(MessageBoxesTest, TheShownTitleAddsTheApplicationsNameOnce) {
    EXPECT_EQ(shownWindowTitle("Could not save", "Stowlark"), "Could not save — Stowlark");
    EXPECT_EQ(shownWindowTitle("Stowlark", "Stowlark"), "Stowlark");
    // An empty title shows the name alone and an empty name leaves the title alone, so no dash is
    // left hanging on either side.
    EXPECT_EQ(shownWindowTitle("", "Stowlark"), "Stowlark");
    EXPECT_EQ(shownWindowTitle("Could not save", ""), "Could not save");
}

TEST(MessageBoxesTest, AFittedBoxIsWideEnoughForItsWholeTitleAndKeepsItsTexts) {
    // The display name is application-wide state, so it is saved here and put back at the end for
    // the other tests.
    const QString name = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Stowlark"));
    struct Case {
        const char* title;
        const char* text;
        const char* informative;
    };
    // Short texts under long titles: the box would be as narrow as its texts.
    for (const auto& c :
         {Case{"Could not save", "Could not save", "Disk full."},
          Case{"Remove this destination?", "Remove this destination?", "Gone."},
          Case{"A title far longer than anything the box has to say in it", "Short.", ""}}) {
        SCOPED_TRACE(c.title);
        const auto make = [&] {
            auto box = std::make_unique<QMessageBox>();
            box->setWindowTitle(QString::fromUtf8(c.title));
            box->setText(QString::fromUtf8(c.text));
            box->setInformativeText(QString::fromUtf8(c.informative));
            box->setStandardButtons(QMessageBox::Ok);
            return box;
        };
        // needed is the width of the whole shown title, measured in the font of a box made the
        // same way as the ones tested.
        const int needed =
            titleBarWidth(shownWindowTitle(QString::fromUtf8(c.title), QStringLiteral("Stowlark")),
                          make()->font());

        const auto plain = make();
        plain->show();
        // Widths are read only after the box is visible, so each one is the width the shown box
        // was laid out at.
        test::waitFor([&] { return plain->isVisible(); });
        EXPECT_LT(plain->width(), needed) << "the case shows nothing unless the box is narrow";

        const auto fitted = make();
        fitToTitle(*fitted);
        fitted->show();
        test::waitFor([&] { return fitted->isVisible(); });
        // Never wider than the screen, though: there a long title is cut whatever is done.
        EXPECT_GE(fitted->width(), std::min(needed, fitted->screen()->availableGeometry().width()));
        EXPECT_EQ(fitted->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(fitted->informativeText(), QString::fromUtf8(c.informative));
    }
    EXPECT_TRUE(test::writeScreenshots("message-box-fitted-to-title", [] {
        auto* box = new QMessageBox;
        box->setWindowTitle(QStringLiteral("Remove this destination?"));
        box->setText(QStringLiteral("Remove this destination?"));
        box->setInformativeText(QStringLiteral("Nothing is deleted."));
        box->addButton(QMessageBox::Cancel);
        box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
        fitToTitle(*box);
        return box;
    }));
    QGuiApplication::setApplicationDisplayName(name);
}

} // namespace
} // namespace stowlark
