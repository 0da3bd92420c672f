#include "app/screens/proof/HealthView.hpp"

#include "app/screens/log/LogContent.hpp"
#include "app/shell/tray/TrayContent.hpp"
#include "tests/app/model/ProofFixture.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/qt/FakeFileDialogs.hpp"
#include "tests/support/qt/PageRendering.hpp"

#include <QPushButton>
#include <gmock/gmock.h>

namespace stowlark {
namespace {

using testing::HasSubstr;
using testing::SizeIs;
using testing::StartsWith;

class HealthViewResticTest : public test::ProofFixture {
protected:
    test::PinnedLocale locale_{"en_US", "UTC"};
    test::FakeFileDialogs dialogs_;
};

// As a user would: back up, a tree pack goes bad on the disk, press "Check the backup".
TEST_F(HealthViewResticTest, CheckingABackupWithADamagedTreePackReadsFailedEverywhere) {
    auto model = makeResticModel();
    ASSERT_TRUE(backUp(*model));
    damageMiddle(firstBlobOf("tree"));

    HealthView view(*model, dialogs_);
    view.resize(800, 700);
    view.show();
    QApplication::processEvents();
    auto* press = view.content()->findChild<QPushButton*>(QStringLiteral("checkBackup"));
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->text(), QStringLiteral("Check the backup"));
    press->click();
    ASSERT_TRUE(waitUntil([&] { return model->state().activity.empty(); }));
    QApplication::processEvents();

    const auto& outcome = model->state().lastOutcome.at(destination.id);
    EXPECT_FALSE(outcome.passed);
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

    model->refresh();
    ASSERT_THAT(notifier->storage(), SizeIs(1));
    EXPECT_EQ(notifier->storage()[0].kind, StowlarkNotification::Kind::verificationFailed);
}

} // namespace
} // namespace stowlark
