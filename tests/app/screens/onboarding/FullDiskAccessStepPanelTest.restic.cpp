/*
 * Tests the onboarding step panel that shows file access for each sandbox status. Each test builds
 * a model whose sandbox stub answers a fixed status, wraps the model in an OnboardingFlow and
 * builds the panel from that flow. Unknown or denied access shows a FullDiskAccessPanel callout
 * with an explanation, instructions and buttons; granted access shows a widget named
 * fullDiskAccessGranted and no buttons. "Check again" makes the model read the sandbox record
 * again, and the panel is drawn anew once that refresh is published.
 */
#include "app/screens/onboarding/FullDiskAccessStepPanel.hpp"

#include "app/screens/kit/CalloutBox.hpp"
#include "app/screens/kit/KitLabel.hpp"
#include "app/screens/onboarding/FullDiskAccessPanel.hpp"
#include "app/screens/onboarding/OnboardingFlow.hpp"
#include "setup/destinations/FullDiskAccess.hpp"
#include "tests/app/model/ModelFixture.hpp"
#include "tests/app/screens/onboarding/OnboardingTestSupport.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/PageRendering.hpp"

#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

class FullDiskAccessStepPanelTest : public ModelFixture {
protected:
    // HOME points into the fixture's folder, so the folders the panel names are derived from
    // folder/"home", the path the expected texts are built from.
    void SetUp() override { environment["HOME"] = (folder / "home").string(); }
};

TEST_F(FullDiskAccessStepPanelTest, UnknownAccessShowsTheCalloutThatChecksAgain) {
    // Access that cannot be read is the case under test, so no engine probe runs.
    auto options = this->options();
    options.sandbox = sandboxAnswering(FullDiskAccess::Status::unknown);
    auto model = makeModel(options);
    // Checks that the stub's answer reached the model state before any widget is built.
    ASSERT_EQ(model->state().fullDiskAccess, FullDiskAccess::Status::unknown);
    OnboardingFlow flow(*model, nullptr);
    FullDiskAccessStepPanel panel(flow);
    auto* access = panel.findChild<FullDiskAccessPanel*>();
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("fullDiskAccessGranted")), nullptr);
    // The expected title comes from the same FullDiskAccess functions the panel's callout is
    // compared against, so the test checks the wiring rather than fixed wording.
    const QString title = QString::fromStdString(FullDiskAccess::consequenceExplanation(
        FullDiskAccess::unreadableUserData(folder / "home")));
    EXPECT_EQ(access->callout()->titleLabel()->text(), title);
    // The callout's accessible name equals its title, so a screen reader reads the same text.
    EXPECT_EQ(accessibleName(access->callout()), title);
    EXPECT_EQ(access->callout()->detailLabel()->text(),
              QString::fromStdString(FullDiskAccess::manualInstructions(model->sandbox())));
    // Linux has no settings page to open; "Check again" is the only action.
    const auto buttons = panel.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->text(), QStringLiteral("Check again"));
    int refreshes = 0;
    QObject::connect(model.get(), &AppModel::refreshStarted, [&refreshes] { ++refreshes; });
    buttons.front()->click();
    // The count is checked right after the click, so the refresh must start within the click
    // itself.
    EXPECT_EQ(refreshes, 1);
}

TEST_F(FullDiskAccessStepPanelTest, OutsideASandboxTheConfirmationShowsAndNoButtons) {
    auto options = this->options();
    options.sandbox = sandboxAnswering(FullDiskAccess::Status::granted);
    AppModel model(notifier, options);
    ASSERT_EQ(model.state().fullDiskAccess, FullDiskAccess::Status::granted);
    OnboardingFlow flow(model, nullptr);
    FullDiskAccessStepPanel panel(flow);
    QWidget* granted = panel.findChild<QWidget*>(QStringLiteral("fullDiskAccessGranted"));
    ASSERT_NE(granted, nullptr);
    EXPECT_EQ(accessibleName(granted),
              QStringLiteral("Access to your files is granted. Everything can be read."));
    EXPECT_TRUE(panel.findChildren<QPushButton*>().isEmpty());
    screenshotPage("onboarding-file-access-granted", 560,
                   [&] { return new FullDiskAccessStepPanel(flow); });
}

// The sandbox's record is read again on "Check again": a permission granted meanwhile
// replaces the callout by the confirmation without a restart of the panel.
TEST_F(FullDiskAccessStepPanelTest, CheckAgainReadsTheSandboxAnew) {
    auto options = this->options();
    options.sandbox = sandboxAnswering(FullDiskAccess::Status::denied);
    AppModel model(notifier, options);
    ASSERT_EQ(model.state().fullDiskAccess, FullDiskAccess::Status::denied);
    OnboardingFlow flow(model, nullptr);
    FullDiskAccessStepPanel panel(flow);
    auto* access = panel.findChild<FullDiskAccessPanel*>();
    ASSERT_NE(access, nullptr);
    // Denied hides the user's folders from view, so all of them are named as missing.
    EXPECT_THAT(access->callout()->titleLabel()->text().toStdString(),
                testing::StartsWith("Without access to your files, Desktop, Documents, "
                                    "Downloads, Music, Pictures and Videos will not be in"));
    EXPECT_THAT(access->callout()->detailLabel()->text().toStdString(),
                testing::HasSubstr("flatpak override --user --filesystem=home org.example.Test"));
    // Writing a sandbox record that grants home read-only mimics a permission given outside the
    // app while the panel is open.
    writeFile(SandboxFileAccess::flatpakRecord(options.sandbox.root),
              "[Context]\nfilesystems=home:ro;\n");
    auto* again = panel.findChild<QPushButton*>(QStringLiteral("checkAgain"));
    ASSERT_NE(again, nullptr);
    again->click();
    // The state is already granted right after the click, but the widgets change only after
    // waitForRefresh.
    EXPECT_EQ(model.state().fullDiskAccess, FullDiskAccess::Status::granted);
    // The panel is drawn anew once the refresh is published.
    ASSERT_TRUE(test::waitForRefresh(model));
    EXPECT_NE(panel.findChild<QWidget*>(QStringLiteral("fullDiskAccessGranted")), nullptr);
    // The callout panel is removed, not just hidden beside the confirmation.
    EXPECT_EQ(panel.findChild<FullDiskAccessPanel*>(), nullptr);
}

// Where the desktop's permissions program is installed the panel opens it at Stowlark, as
// its first button; in the first-run sheet Return stays with the footer's button.
TEST_F(FullDiskAccessStepPanelTest, AnInstalledPermissionsProgramIsOfferedAndOpened) {
    auto options = this->options();
    options.sandbox = sandboxAnswering(FullDiskAccess::Status::denied);
    // The record grants only the download folder, so access stays denied. It names the app,
    // architecture and branch that the program's expected arguments carry later.
    writeFile(SandboxFileAccess::flatpakRecord(options.sandbox.root),
              "[Application]\nname=org.example.Test\n\n[Instance]\narch=x86_64\n"
              "branch=stable\n\n[Context]\nfilesystems=xdg-download;\n");
    const auto bin = folder / "bin";
    const auto words = folder / "words";
    // The fake program writes its arguments to a temporary file and then renames it, so the
    // waiting check never sees a partly written file.
    writeFile(bin / "kcmshell6", "#!/bin/sh\necho \"$@\" > '" + words.string() + ".new'\nmv '" +
                                     words.string() + ".new' '" + words.string() + "'\n");
    // owner_all makes the script executable so it can be found and run through PATH.
    std::filesystem::permissions(bin / "kcmshell6", std::filesystem::perms::owner_all);
    // Together with the script on PATH and the desktop variables below, this entry is the setup
    // under which the test expects the extra button to appear.
    writeFile(folder / "share/applications/kcm_flatpak.desktop", "[Desktop Entry]\n");
    options.sandbox.environment = fixedEnvironment({{"PATH", bin.string()},
                                                    {"XDG_DATA_DIRS", (folder / "share").string()},
                                                    {"XDG_CURRENT_DESKTOP", "KDE"}});
    AppModel model(notifier, options);
    OnboardingFlow flow(model, nullptr);
    FullDiskAccessStepPanel panel(flow);
    const auto buttons = panel.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Open Flatpak Permissions"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Check again"));
    EXPECT_FALSE(buttons[0]->isDefault());
    screenshotPage("onboarding-file-access-with-permissions-program", 560,
                   [&] { return new FullDiskAccessStepPanel(flow); });
    buttons[0]->click();
    // The program is run without blocking the click, so the test polls for its output file for up
    // to 60 000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(words); }, 60'000));
    // The arguments are the module name, then app/, the app name, architecture and branch, all
    // taken from the record written above.
    EXPECT_EQ(readFile(words), "kcm_flatpak --args app/org.example.Test/x86_64/stable\n");

    // On its own, in the sources screen, Return opens it.
    FullDiskAccessPanel alone(model, folder / "home");
    EXPECT_TRUE(alone.openSettingsButton()->isDefault());
}

} // namespace
} // namespace stowlark::test
