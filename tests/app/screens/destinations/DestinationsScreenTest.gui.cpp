/*
 * Exercises the destinations screen through its own widgets: the empty state and its add actions,
 * the second-copy callout that shows for one destination and goes with two, the removal alert with
 * both cancel and confirm, a removal whose save fails, and the main window's add sheet. Each test
 * calls configure before makeModel, so the model starts from that configuration. The test then
 * finds children by object name or type and calls drawn after each click so the layout catches up.
 * The screenshot factories build separate screens with an empty add callback, so they never touch
 * the adds count.
 */
#include "app/screens/destinations/DestinationsScreen.hpp"

#include "app/screens/destinations/AddDestinationSheet.hpp"
#include "app/screens/destinations/DestinationDetail.hpp"
#include "app/screens/kit/CalloutBox.hpp"
#include "app/screens/kit/EmptyStateView.hpp"
#include "app/screens/main/SectionScreens.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/support/qt/Drawing.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/PageRendering.hpp"
#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

using testing::ElementsAre;

// The fixture owns two folder destinations and counts how often the screen's add callback runs.
class DestinationsScreenTest : public ModelFixture {
protected:
    Repository home = folderDestination("Home disk", folder / "home-disk");
    // The name holds curly quotes, so the removal alert's text shows nested quoting: “Office
    // “NAS””.
    Repository office = folderDestination("Office “NAS”", folder / "office");
    // Raised once per add callback call; tests compare it against the number of add actions they
    // trigger.
    int adds = 0;

    // Puts the light palette back, so a palette set during one test does not carry into the next.
    void TearDown() override { QApplication::setPalette(lightPalette()); }

    // Each add action calls the callback with the widget to present over, which must not be null.
    // The screen is shown and drawn before returning, so its children are laid out when tests look
    // them up.
    std::unique_ptr<DestinationsScreen> makeScreen(AppModel& model) {
        auto screen = std::make_unique<DestinationsScreen>(model, [this](QWidget* over) {
            EXPECT_NE(over, nullptr);
            ++adds;
        });
        screen->resize(760, 900);
        screen->show();
        drawn();
        return screen;
    }

    // Returns the names of the destination cards in findChildren order; the tests expect that
    // order to match the configuration's order.
    static QStringList cardNames(const QWidget& screen) {
        QStringList names;
        for (auto* detail : screen.findChildren<DestinationDetail*>()) {
            names << detail->content().name;
        }
        return names;
    }

    // Returns the first alert button with the given role as a QPushButton, or null when no button
    // has that role or it is not a push button.
    static QPushButton* alertButton(QMessageBox& alert, QMessageBox::ButtonRole role) {
        for (auto* button : alert.buttons()) {
            if (alert.buttonRole(button) == role) {
                return qobject_cast<QPushButton*>(button);
            }
        }
        return nullptr;
    }
};

TEST_F(DestinationsScreenTest, WithoutDestinationsOnlyTheEmptyStateShowsAndEveryAddActionAsks) {
    // No destinations and no folders, so the screen can only show its empty state.
    configure({}, {});
    const auto model = makeModel();
    EXPECT_TRUE(writeScreenshots("destinations-empty", [&] {
        auto* screen = new DestinationsScreen(*model, {});
        screen->resize(760, 560);
        return screen;
    }));
    const auto screen = makeScreen(*model);
    auto* empty = screen->findChild<EmptyStateView*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(accessibleText(empty), QStringLiteral("Nowhere to keep your backup yet"));
    ASSERT_NE(empty->actionButton(), nullptr);
    EXPECT_EQ(empty->actionButton()->text(), QStringLiteral("Choose where backups are kept"));
    // The explanatory header and the second-copy callout appear only once a destination exists.
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("destinationsHeader")), nullptr);
    EXPECT_EQ(screen->findChild<CalloutBox*>(), nullptr);

    // The first of three add routes: the empty state's button, then the toolbar's add button, then
    // the New shortcut.
    empty->actionButton()->click();
    auto* add = screen->findChild<QToolButton*>(QStringLiteral("destinations.add"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(accessibleText(add), QStringLiteral("Add destination"));
    EXPECT_EQ(add->toolTip(), QStringLiteral("Keep a second copy somewhere else"));
    add->click();
    auto* shortcut = screen->findChild<QShortcut*>();
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->key(), QKeySequence(QKeySequence::New));
    // The shortcut is fired by emitting its signal directly instead of sending a key press.
    emit shortcut->activated();
    // Each of the three routes calls the add callback once: 1 + 1 + 1 = 3.
    EXPECT_EQ(adds, 3);
}

TEST_F(DestinationsScreenTest, OneDestinationIsUrgedToGetASecondAndTwoAreNot) {
    configure({home}, {});
    const auto model = makeModel();
    EXPECT_TRUE(writeScreenshots("destinations-one", [&] {
        auto* screen = new DestinationsScreen(*model, {});
        screen->resize(760, 760);
        return screen;
    }));
    const auto screen = makeScreen(*model);
    // With one destination there is exactly one card and the callout urging a second copy.
    EXPECT_THAT(cardNames(*screen), ElementsAre("Home disk"));
    auto* header = screen->findChild<QWidget*>(QStringLiteral("destinationsHeader"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(accessibleText(header),
              QStringLiteral("These are the encrypted vaults your files are copied into. Not "
                             "folders being backed up — those are under “What to back up”. A "
                             "vault should live on a different disk from the originals, and "
                             "never inside them."));
    auto* callout = screen->findChild<CalloutBox*>(QStringLiteral("secondCopyCallout"));
    ASSERT_NE(callout, nullptr);
    EXPECT_EQ(accessibleText(callout),
              QStringLiteral("One destination is one thing going wrong away from nothing"));
    auto* addSecond = callout->findChild<QPushButton*>();
    ASSERT_NE(addSecond, nullptr);
    EXPECT_EQ(accessibleText(addSecond), QStringLiteral("Add a destination"));
    // The callout's button uses the same add callback, so adds goes from 0 to 1.
    addSecond->click();
    EXPECT_EQ(adds, 1);

    // A second destination arriving in the model takes the callout away.
    model->store().mutate([&](RepositoryConfiguration& configuration) {
        configuration.repositories.push_back(office);
    });
    EXPECT_EQ(model->addRepository(office), std::nullopt);
    // The cards are rebuilt only after the model's refresh, so the test waits for it before
    // drawing and checking.
    ASSERT_TRUE(test::waitForRefresh(*model));
    drawn();
    EXPECT_THAT(cardNames(*screen), ElementsAre("Home disk", "Office “NAS”"));
    EXPECT_EQ(screen->findChild<CalloutBox*>(QStringLiteral("secondCopyCallout")), nullptr);
    EXPECT_TRUE(writeScreenshots("destinations-two", [&] {
        auto* page = new DestinationsScreen(*model, {});
        page->resize(760, 900);
        return page;
    }));
}

TEST_F(DestinationsScreenTest, RemovalAsksFirstAndCancelLeavesEverythingInPlace) {
    configure({home, office}, {});
    // Both destinations get a stored repository password before the model is made.
    for (const auto& each : {home, office}) {
        credentials->setSecret("correct horse", SecretKind::repositoryPassword, each.id);
    }
    const auto model = makeModel();
    const auto screen = makeScreen(*model);
    // Index 1 is the office card, because remove buttons follow configuration order: home, then
    // office.
    auto* removeOffice =
        screen->findChildren<QPushButton*>(QStringLiteral("destination.remove"))[1];
    EXPECT_EQ(accessibleText(removeOffice), QStringLiteral("Remove Office “NAS”"));
    EXPECT_EQ(accessibleText(removeOffice, QAccessible::Description),
              QStringLiteral("Stops using this destination. The backup itself is not deleted."));

    // Cancelling twice shows that a cancel resets the screen fully, so a second click opens a
    // fresh alert for the same destination.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        removeOffice->click();
        // The alert is held by the screen, and the destination it would remove stays pending until
        // the alert is answered.
        QMessageBox* alert = screen->removalAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(screen->pendingRemoval(), office);
        EXPECT_EQ(alert->text(), QStringLiteral("Remove this destination?"));
        EXPECT_THAT(alert->informativeText().toStdString(),
                    testing::StartsWith("Stowlark will stop backing up to “Office “NAS”” and stop "
                                        "checking it.\n\nThe backup itself is left exactly"));
        if (attempt == 0) {
            // Only the first attempt saves an image. It uses a standalone message box rebuilt from
            // the live alert's texts with a Cancel and a destructive Remove button.
            EXPECT_TRUE(writeScreenshots("destinations-removal-alert", [&] {
                auto* copy = new QMessageBox(QMessageBox::NoIcon, alert->windowTitle(),
                                             alert->text(), QMessageBox::Cancel);
                copy->setInformativeText(alert->informativeText());
                copy->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
                return copy;
            }));
        }
        ASSERT_NE(alertButton(*alert, QMessageBox::RejectRole), nullptr);
        // The RejectRole button is the cancel.
        alertButton(*alert, QMessageBox::RejectRole)->click();
        drawn();
        EXPECT_EQ(screen->removalAlert(), nullptr);
        EXPECT_EQ(screen->pendingRemoval(), std::nullopt);
        // After cancelling, the alert and the pending destination are both cleared and both cards
        // stay.
        EXPECT_THAT(cardNames(*screen), ElementsAre("Home disk", "Office “NAS”"));
    }
}

TEST_F(DestinationsScreenTest, RemovingForgetsTheDestinationAndTheLastOneBringsBackTheEmptyState) {
    // A folder inside the home vault, used at the end to show that removal leaves the vault's
    // files on disk.
    std::filesystem::create_directories(folder / "home-disk/data");
    configure({home, office}, {});
    const auto model = makeModel();
    const auto screen = makeScreen(*model);
    // The test always clicks the first remove button. Removing home moves office to index 0, so
    // the pending names come out in configuration order.
    for (const auto* expected : {"Home disk", "Office “NAS”"}) {
        SCOPED_TRACE(expected);
        screen->findChildren<QPushButton*>(QStringLiteral("destination.remove"))[0]->click();
        ASSERT_NE(screen->removalAlert(), nullptr);
        EXPECT_EQ(QString::fromStdString(screen->pendingRemoval()->name),
                  QString::fromUtf8(expected));
        // The DestructiveRole button confirms the removal.
        alertButton(*screen->removalAlert(), QMessageBox::DestructiveRole)->click();
        drawn();
        EXPECT_EQ(screen->pendingRemoval(), std::nullopt);
    }
    // Both the model and the screen end up empty, and the empty state returns in place of the
    // cards.
    EXPECT_TRUE(model->state().repositories.empty());
    EXPECT_TRUE(cardNames(*screen).isEmpty());
    EXPECT_NE(screen->findChild<EmptyStateView*>(), nullptr);
    // The vault itself is never touched.
    EXPECT_TRUE(std::filesystem::exists(folder / "home-disk/data"));
}

TEST_F(DestinationsScreenTest, AFailedRemovalKeepsTheCardAndSaysWhy) {
    configure({home}, {});
    const auto model = makeModel();
    const auto screen = makeScreen(*model);
    // A folder in the configuration file's place makes every save fail, even for root.
    std::filesystem::remove(support / "repositories.json");
    // The configuration path now holds a directory, so saving the removal fails.
    std::filesystem::create_directories(support / "repositories.json/inside");

    // Only one destination exists, so findChild picks its single remove button.
    screen->findChild<QPushButton*>(QStringLiteral("destination.remove"))->click();
    alertButton(*screen->removalAlert(), QMessageBox::DestructiveRole)->click();
    drawn();
    // A failed save still closes the alert and clears the pending destination, but keeps the card.
    EXPECT_EQ(screen->removalAlert(), nullptr);
    EXPECT_EQ(screen->pendingRemoval(), std::nullopt);
    EXPECT_THAT(cardNames(*screen), ElementsAre("Home disk"));
    // The failure appears as a callout on the screen, named after the destination. Its description
    // begins with the save error.
    auto* failure = screen->findChild<CalloutBox*>(QStringLiteral("removalFailure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(accessibleText(failure), QStringLiteral("“Home disk” could not be removed"));
    EXPECT_THAT(accessibleText(failure, QAccessible::Description).toStdString(),
                testing::StartsWith("Could not save the change: "));
    // The failure callout belongs to the screen that tried the removal, so the screenshot repeats
    // the failing removal on a fresh screen.
    EXPECT_TRUE(writeScreenshots("destinations-removal-failed", [&] {
        auto* copy = new DestinationsScreen(*model, {});
        copy->resize(760, 760);
        copy->findChild<QPushButton*>(QStringLiteral("destination.remove"))->click();
        alertButton(*copy->removalAlert(), QMessageBox::DestructiveRole)->click();
        drawn();
        return copy;
    }));
}

// In the main window, each add action presents the add-destination sheet over the screen; the
// sheet goes when it is closed.
TEST_F(DestinationsScreenTest, TheSectionsAddActionPresentsTheAddDestinationSheet) {
    configure({}, {});
    const auto model = makeModel();
    // The section screen reads and sets the shown tab through this getter and setter pair; it
    // starts on destinations.
    Tab shown = Tab::destinations;
    std::unique_ptr<QWidget> screen(makeSectionScreen(
        Tab::destinations, *model, {[&] { return shown; }, [&](Tab tab) { shown = tab; }}));
    screen->show();
    drawn();
    EXPECT_EQ(screen->objectName(), QStringLiteral("destinations"));
    screen->findChild<QToolButton*>(QStringLiteral("destinations.add"))->click();
    // A QPointer turns null once the sheet is deleted, so the test can see it go after the sheet
    // closes.
    QPointer<AddDestinationSheet> sheet = screen->findChild<AddDestinationSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    sheet->reject();
    drawn();
    // Rejecting the sheet deletes it once the event loop runs during drawn.
    EXPECT_TRUE(sheet.isNull());
}

} // namespace
} // namespace stowlark::test
