/*
 * Drives the Proof section's health view against a restic-backed model from the proof fixture: it
 * backs up, damages one pack on disk, then presses the section's buttons as a user would. The
 * first test presses "Check the backup" once. It then follows the failure through the outcome, the
 * assessment, the headline, the error log, the diagnostics report, the tray tool tip and the
 * notification. The parameterised test keeps pressing whichever button the advice names first, for
 * a tree pack and for a data pack, and no button may be advised twice. Each press waits until the
 * model's activity is empty before state is read.
 */
#include "app/screens/proof/HealthView.hpp"

#include "app/screens/log/LogContent.hpp"
#include "app/shell/tray/TrayContent.hpp"
#include "tests/app/model/ProofFixture.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/qt/FakeFileDialogs.hpp"
#include "tests/support/qt/ModelRefresh.hpp"
#include "tests/support/qt/PageRendering.hpp"
#include "tests/support/qt/Screenshots.hpp"
#include "tests/support/qt/WaitFor.hpp"

#include <QPushButton>
#include <gmock/gmock.h>
#include <iostream>

namespace stowlark {
namespace {

using testing::HasSubstr;
using testing::SizeIs;
using testing::StartsWith;

class HealthViewResticTest : public test::ProofFixture {
protected:
    // Pins the locale to en_US and the zone to UTC so the English texts matched below hold on any
    // machine.
    test::PinnedLocale locale_{"en_US", "UTC"};
    // Handed to every HealthView in place of real file dialogs.
    test::FakeFileDialogs dialogs_;
};

// As a user would: back up, a tree pack goes bad on the disk, press "Check the backup".
TEST_F(HealthViewResticTest, CheckingABackupWithADamagedTreePackReadsFailedEverywhere) {
    auto model = makeResticModel();
    ASSERT_TRUE(backUp(*model));
    // The damage comes only after a successful backup, so the pack exists and the check has
    // something bad to find.
    damageMiddle(firstBlobOf("tree"));

    HealthView view(*model, dialogs_);
    view.resize(800, 700);
    view.show();
    // Waits for pageDrawn until pageComplete holds, so the button lookup below sees the finished
    // page.
    ASSERT_TRUE(
        test::waitForSignal(&view, &HealthView::pageDrawn, [&] { return view.pageComplete(); }));
    auto* press = view.content()->findChild<QPushButton*>(QStringLiteral("checkBackup"));
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->text(), QStringLiteral("Check the backup"));
    press->click();
    // The click starts work in the model, so the test waits until no activity remains. It then
    // processes events so the view shows the result.
    ASSERT_TRUE(waitUntil([&] { return model->state().activity.empty(); }));
    QApplication::processEvents();

    const auto& outcome = model->state().lastOutcome.at(destination.id);
    EXPECT_FALSE(outcome.passed());
    EXPECT_EQ(model->state().assessments.at(destination.id).state, HealthState::failed);
    EXPECT_EQ(model->overallState(), HealthState::failed);
    EXPECT_THAT(test::accessibleText(view.findChild<QWidget*>(QStringLiteral("healthHeadline")))
                    .toStdString(),
                StartsWith("Failed. "));

    const auto errors = logEntriesShown(model->history(), LogLevel::error);
    ASSERT_THAT(errors, SizeIs(1));
    EXPECT_THAT(errors[0].message, StartsWith("Integrity check of “Local” failed: "));
    EXPECT_THAT(diagnosticsReport(model->history(), model->state().repositories,
                                  model->engineVersion().toStdString(), clock->now()),
                HasSubstr("Integrity check of “Local” failed: "));

    EXPECT_THAT(TrayContent::make(TrayInputs::read(*model), clock->now()).toolTip,
                StartsWith("Stowlark — Failed. "));

    // Exactly one notification is expected after the refresh, and it must be of the
    // verificationFailed kind.
    ASSERT_TRUE(test::refreshAndWait(*model));
    ASSERT_THAT(notifier->storage(), SizeIs(1));
    EXPECT_EQ(notifier->storage()[0].kind, StowlarkNotification::Kind::verificationFailed);
}

// adviceStep is the button of the Proof section that the assessment's advice names first,
// empty when the advice names none.
QString adviceStep(const HealthAssessment& assessment) {
    // Findings are scanned in order, and within one finding the first phrase in this table wins. A
    // suggestion naming both "Deep check" and "Check the backup" therefore yields deepCheck.
    const std::pair<const char*, const char*> steps[] = {{"Deep check", "deepCheck"},
                                                         {"Test a restore", "testRestore"},
                                                         {"Check the backup", "checkBackup"}};
    for (const auto& finding : assessment.findings) {
        for (const auto& [words, button] : steps) {
            if (finding.suggestion.find(words) != std::string::npos) {
                return QString::fromLatin1(button);
            }
        }
    }
    // An empty name ends the advice loop in the test below.
    return {};
}

// As a user would after a pack goes bad: press what the Proof section advises, again and
// again. Each step is advised until it has been taken, never after, and the advice ends.
class HealthViewAdviceTest : public HealthViewResticTest,
                             public testing::WithParamInterface<const char*> {};

TEST_P(HealthViewAdviceTest, FollowingTheAdviceAfterDamageEndsWithoutACircle) {
    const std::string type = GetParam();
    {
        auto model = makeResticModel();
        ASSERT_TRUE(backUp(*model));
        HealthView view(*model, dialogs_);
        view.resize(800, 900);
        view.show();
        ASSERT_TRUE(test::waitForSignal(&view, &HealthView::pageDrawn,
                                        [&] { return view.pageComplete(); }));
        // Clicks the named button if it exists and returns whether activity then emptied. A
        // missing button is recorded as a failure, but the wait still runs.
        const auto press = [&](const QString& name) {
            auto* button = view.content()->findChild<QPushButton*>(name);
            EXPECT_NE(button, nullptr) << name.toStdString();
            if (button != nullptr) {
                button->click();
            }
            return waitUntil([&] { return model->state().activity.empty(); });
        };
        ASSERT_TRUE(press(QStringLiteral("checkBackup")));
        // The undamaged backup must pass first, so any later failure comes from the damage alone.
        ASSERT_TRUE(model->state().lastOutcome.at(destination.id).passed());
        damageMiddle(firstBlobOf(type));

        // A check reads no stored file's data: damage there is first met by a restore test.
        QStringList pressed;
        QString next =
            type == "tree" ? QStringLiteral("checkBackup") : QStringLiteral("testRestore");
        // The cap of five presses stops a run whose advice never ends. Repeats are caught by the
        // check just below.
        for (int step = 0; !next.isEmpty() && step < 5; ++step) {
            EXPECT_FALSE(pressed.contains(next)) << "advised again: " << next.toStdString();
            pressed << next;
            ASSERT_TRUE(press(next));
            QApplication::processEvents();
            const auto& assessment = model->state().assessments.at(destination.id);
            const auto& outcome = model->state().lastOutcome.at(destination.id);
            const std::string engine = model->engineVersion().toStdString();
            // Printed for reading each engine's behaviour, and not asserted.
            std::cout << "[" << engine << ", " << type << " pack] pressed " << next.toStdString()
                      << " → " << outcome.sentence << "\n  health " << displayName(assessment.state)
                      << ": " << assessment.headline << "\n";
            for (const auto& finding : assessment.findings) {
                std::cout << "  finding: " << finding.message << " | " << finding.suggestion
                          << "\n";
            }
            // Saves one screenshot per step, named by engine, pack type and step number.
            view.grab().save(test::screenshotFolder().filePath(QString::fromStdString(
                "advice-" + engine + "-" + type + "-" + std::to_string(step) + ".png")));
            // The next press is taken only from the advice the model now gives, as a user reading
            // the page would.
            next = adviceStep(assessment);
        }
        EXPECT_TRUE(next.isEmpty()) << "the advice did not end";
        // Following the advice to its end leaves the destination still reading failed.
        EXPECT_EQ(model->state().assessments.at(destination.id).state, HealthState::failed);
    }
}

// Runs the advice test once with "tree" and once with "data", the values handed to firstBlobOf.
INSTANTIATE_TEST_SUITE_P(Packs, HealthViewAdviceTest, testing::Values("tree", "data"));

} // namespace
} // namespace stowlark
