/*
 * Checks the onboarding texts for each step: the step number, the header label that a screen
 * reader speaks, and the primary button's title. It also checks that only the permission step's
 * title follows the Full Disk Access status.
 */
#include "app/screens/onboarding/OnboardingTexts.hpp"

#include <gtest/gtest.h>

namespace stowlark::test {
namespace {

using Step = OnboardingCoordinator::Step;

// The header is "Step N of 4. ", then the title, then ". ", then the explanation. A title that
// ends in "?" still gets its full stop, as in "What should Stowlark protect?. ".
TEST(OnboardingTextsTest, HeaderCountsFourStepsAndPutsAFullStopAfterEveryTitle) {
    struct Case {
        Step step;
        int number;
        QString label;
        QString button;
    };
    // The fourth case builds its label from explanation(), so it pins only the prefix and the
    // title. Step::done counts as step 4, the same as the permission step, so the header never
    // reads "Step 5 of 4".
    const Case cases[] = {
        {Step::chooseWhatToBackUp, 1,
         "Step 1 of 4. What should Stowlark protect?. Your home folder is the safe answer — it "
         "holds everything you have made. Stowlark skips caches and other things that rebuild "
         "themselves.",
         "Continue"},
        {Step::chooseWhere, 2,
         "Step 2 of 4. Where should the copies be kept?. Somewhere separate from the folders "
         "above — an external disk, a server, or cloud storage. A copy kept inside what it is "
         "protecting is lost with it.",
         "Continue"},
        {Step::saveRecoverySheet, 3,
         "Step 3 of 4. Save your recovery sheet. This is the only copy of the password to your "
         "backup. Without it the data cannot be read — by you or by anyone else.",
         "Create and start backing up"},
        {Step::grantFullDiskAccess, 4,
         "Step 4 of 4. One permission to grant. " +
             OnboardingTexts::explanation(Step::grantFullDiskAccess),
         "Done"},
        {Step::done, 4,
         "Step 4 of 4. You're backed up. Stowlark will keep this up to date, check it "
         "regularly, and prove it can be restored.",
         "Done"},
    };
    for (const auto& c : cases) {
        // The trace shows only the number, and the last two cases share 4, so a failure in either
        // of them is reported under 4.
        SCOPED_TRACE(c.number);
        EXPECT_EQ(OnboardingTexts::stepNumber(c.step), c.number);
        EXPECT_EQ(OnboardingTexts::headerLabel(c.step), c.label);
        EXPECT_EQ(OnboardingTexts::primaryButtonTitle(c.step), c.button);
    }
}

TEST(OnboardingTextsTest, ThePermissionStepSaysThereIsOneToGrantOnlyWhileItIsNeeded) {
    using Status = FullDiskAccess::Status;
    // Both denied and unknown give "One permission to grant". Only granted gives a different
    // title.
    for (const auto& [access, title] : {std::pair{Status::denied, "One permission to grant"},
                                        std::pair{Status::unknown, "One permission to grant"},
                                        std::pair{Status::granted, "Access to your files"}}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(OnboardingTexts::title(Step::grantFullDiskAccess, access), title);
        // The explanation is asked for without the status, so across these cases only the title
        // part of the label changes.
        EXPECT_EQ(OnboardingTexts::headerLabel(Step::grantFullDiskAccess, access),
                  QStringLiteral("Step 4 of 4. ") + title + QStringLiteral(". ") +
                      OnboardingTexts::explanation(Step::grantFullDiskAccess));
        // The other steps' titles do not depend on it.
        EXPECT_EQ(OnboardingTexts::title(Step::done, access), QStringLiteral("You're backed up"));
    }
}

} // namespace
} // namespace stowlark::test
