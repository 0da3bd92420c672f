/*
 * Tests the onboarding welcome page as widgets: which button Return and clicks reach, the Tab
 * order between the two ways in, what a screen reader is told, and the page's background in light
 * and dark. Each test builds an OnboardingWelcome, alone or in a dialog, shows it and pumps events
 * so that focus and the default button settle. It then drives the page with key events or clicks
 * and counts the calls to the callbacks it was given. The fixture fixes the Fusion style for the
 * whole suite and puts the light palette back after each test, because the screenshot test changes
 * the application palette.
 */
#include "app/screens/onboarding/OnboardingWelcome.hpp"

#include "app/screens/kit/Palette.hpp"
#include "tests/app/screens/onboarding/OnboardingTestSupport.hpp"
#include "tests/support/qt/Screenshots.hpp"

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

using testing::ElementsAre;

class OnboardingWelcomeTest : public testing::Test {
protected:
    // Fusion is set once for the suite so that sizes and colours do not follow the platform's
    // native style.
    static void SetUpTestSuite() { QApplication::setStyle(QStringLiteral("Fusion")); }
    // The screenshot test leaves the dark palette set on the application; without this reset it
    // would carry over into the next test.
    void TearDown() override { QApplication::setPalette(lightPalette()); }

    /// sheet is the page alone in a dialog of the onboarding sheet's size.
    static QDialog* sheet(std::function<void()> onContinue) {
        // The caller owns the returned dialog; the layout and the page are its children and are
        // deleted with it.
        auto* dialog = new QDialog;
        dialog->resize(780, 700);
        auto* layout = new QVBoxLayout(dialog);
        // With no margins the page fills the dialog to its edges.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new OnboardingWelcome(std::move(onContinue)));
        return dialog;
    }
};

TEST_F(OnboardingWelcomeTest, ReturnActsAsGetStarted) {
    int continued = 0;
    std::unique_ptr<QDialog> dialog(sheet([&continued] { ++continued; }));
    dialog->show();
    // Lets the show finish, so the default button and focus are in place before any key is sent.
    QApplication::processEvents();
    auto* button = dialog->findChild<QPushButton*>(QStringLiteral("onboarding.continue"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Get started"));
    EXPECT_EQ(accessibleName(button), QStringLiteral("Get started"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return goes to the dialog, not to the button: it reaches onContinue only through the
    // dialog's default button, so continued goes to 1, and the click below brings it to 2.
    QApplication::sendEvent(dialog.get(), &press);
    EXPECT_EQ(continued, 1);
    button->click();
    EXPECT_EQ(continued, 2);
}

// A computer that replaces one starts from its backup: Return on that button starts there.
TEST_F(OnboardingWelcomeTest, OffersToRestoreFromAnExistingBackupBesideGettingStarted) {
    // Built without a restore callback, the page makes no restore button at all.
    EXPECT_EQ(OnboardingWelcome({}).restoreButton(), nullptr);

    int continued = 0;
    int restored = 0;
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* page = new OnboardingWelcome([&continued] { ++continued; }, [&restored] { ++restored; });
    layout->addWidget(page);
    dialog.show();
    QApplication::processEvents();
    auto* restore = page->restoreButton();
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->objectName(), QStringLiteral("onboarding.restoreExisting"));
    EXPECT_EQ(accessibleName(restore), QStringLiteral("Restore from an existing backup…"));
    // Not the default, so a Return that reaches the dialog itself still means Get started.
    EXPECT_FALSE(restore->isDefault());
    // The first stop stays "Get started"; Tab reaches the other way in.
    EXPECT_EQ(QApplication::focusWidget(), page->getStartedButton());
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // Tab is sent to the focused Get started button and must move focus to the restore button next
    // in the chain.
    QApplication::sendEvent(page->getStartedButton(), &tab);
    EXPECT_EQ(QApplication::focusWidget(), restore);
    // Return on the focused button presses that button, not the default one.
    QTest::keyClick(restore, Qt::Key_Return);
    // Return on the focused restore button calls only the restore callback.
    EXPECT_EQ(continued, 0);
    EXPECT_EQ(restored, 1);
    // Focus goes back to Get started first, so that its Return is the focused button's and
    // continued rises to 1 while restored stays at 1.
    page->getStartedButton()->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(page->getStartedButton(), Qt::Key_Return);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(restored, 1);
}

TEST_F(OnboardingWelcomeTest, AScreenReaderMeetsTheComposedLabelsAndNoSymbols) {
    // The page is never shown: its accessible names and states are read as built.
    OnboardingWelcome page({});
    EXPECT_EQ(accessibleName(page.findChild<QWidget*>(QStringLiteral("welcomeHeader"))),
              QStringLiteral("Stowlark. Backups you can prove. Stowlark keeps encrypted copies "
                             "of your files, and then keeps checking that they can actually be "
                             "restored."));
    const QStringList pillars = accessibleNames(&page, QStringLiteral("pillar"));
    // Exactly three pillars must be found before they are indexed.
    ASSERT_EQ(pillars.size(), 3);
    EXPECT_TRUE(pillars[0].startsWith(
        "Encrypted before it leaves this computer. Stowlark generates a long random password"));
    EXPECT_TRUE(pillars[1].startsWith("Tested, not assumed. Every week Stowlark verifies"));
    EXPECT_EQ(pillars[2], QStringLiteral("Proof in plain English. “Verified 4 February. 12 of 12 "
                                         "test files restored and matched.” Dated, specific, and "
                                         "exportable as a PDF for anyone who has to be shown."));
    EXPECT_TRUE(accessibleName(page.findChild<QWidget*>(QStringLiteral("resticNote")))
                    .startsWith("Built on restic, which is open source and documented."));
    for (const char* decorative : {"appImage", "iconTile"}) {
        // Names the failing widget in the message, since both run through the same checks.
        SCOPED_TRACE(decorative);
        QWidget* symbol = page.findChild<QWidget*>(QLatin1String(decorative));
        ASSERT_NE(symbol, nullptr);
        // Both decorative widgets must report invisible to accessibility, so a screen reader
        // passes over them.
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(symbol)->state().invisible);
    }
}

TEST_F(OnboardingWelcomeTest, ScreenshotsInLightAndDarkUseThePalettesPageBackground) {
    // writeScreenshots is given a factory that returns a new sheet.
    EXPECT_TRUE(writeScreenshots("onboarding-welcome-page", [] { return sheet({}); }));
    for (const auto& [appearance, palette] : {std::pair{Appearance::light, lightPalette()},
                                              std::pair{Appearance::dark, darkPalette()}}) {
        // The palette is set before the page is made, so the new page draws with it; pixel (4, 4)
        // lies inside its edge and must equal the page background resolved for that appearance.
        QApplication::setPalette(palette);
        OnboardingWelcome page({});
        page.resize(780, 700);
        const QImage image = page.grab().toImage();
        EXPECT_EQ(image.pixelColor(4, 4), Palette::pageBackground().resolved(appearance));
    }
}

} // namespace
} // namespace stowlark::test
