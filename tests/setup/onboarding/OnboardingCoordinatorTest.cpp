/*
 * Unit tests for OnboardingCoordinator in which restic never runs: the fixture builds one
 * coordinator over a driver whose executable does not exist, an in-memory credential store, a
 * repository store in a temporary folder and a test clock. The tests check the step order and
 * raw-value mapping, the draft's defaults and the choosing steps, the recovery-sheet rules that
 * decide whether createRepository may go ahead, and that finish fails before creation. Failures
 * are checked by error code through failureCode, which catches one error type and flags a test
 * failure when nothing is thrown.
 */
#include "setup/onboarding/OnboardingCoordinator.hpp"

#include "core/configuration/RepositoryStore.hpp"
#include "core/exclusions/DefaultExcludeCatalog.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/system/Clock.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using Step = OnboardingCoordinator::Step;
using ErrorCode = OnboardingCoordinator::OnboardingError::Code;

/// No restic runs here: the driver's executable does not exist.
class OnboardingCoordinatorTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    // The clock starts at 1.8e9 Unix seconds and moves only when a test advances it, so elapsed
    // time is exact.
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>(dateFromUnixSeconds(1.8e9));
    std::shared_ptr<RepositoryStore> store =
        std::make_shared<RepositoryStore>(folder / "repositories.json");
    // The coordinator shares store with the fixture, so a test can check afterwards that a refused
    // creation wrote no repository.
    OnboardingCoordinator coordinator{
        std::make_shared<ResticDriver>(folder / "no-restic", folder / "cache"),
        std::make_shared<InMemoryCredentialStore>(), store, clock};
    RepositoryBackend backend = RepositoryBackend::localFolder((folder / "repo").string());
};

// failureCode runs operation and returns the code of the Error it throws; exceptions of any other
// type propagate out of the test.
template <typename Error> auto failureCode(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Error& error) {
        return error.code();
    }
    // Nothing was thrown: a non-fatal failure is recorded and a value-initialized code is
    // returned, so the caller's comparison normally fails as well.
    ADD_FAILURE() << "no error";
    // declval names the code type without constructing an Error.
    return decltype(std::declval<Error>().code()){};
}

TEST_F(OnboardingCoordinatorTest, StepsListInOrderWithTheirTexts) {
    const std::vector<Step> expected = {Step::chooseWhatToBackUp, Step::chooseWhere,
                                        Step::saveRecoverySheet, Step::grantFullDiskAccess,
                                        Step::done};
    const auto all = OnboardingCoordinator::allSteps();
    EXPECT_EQ(std::vector(all.begin(), all.end()), expected);
    // Raw values 0 to 4 map to the steps in list order; 5 and -1, just past either end, give
    // nullopt.
    for (int raw = 0; raw < 5; ++raw) {
        EXPECT_EQ(OnboardingCoordinator::stepFromRawValue(raw), expected[raw]);
    }
    EXPECT_EQ(OnboardingCoordinator::stepFromRawValue(5), std::nullopt);
    EXPECT_EQ(OnboardingCoordinator::stepFromRawValue(-1), std::nullopt);
    EXPECT_EQ(OnboardingCoordinator::title(Step::done), "You're backed up");
    EXPECT_EQ(OnboardingCoordinator::title(Step::chooseWhere), "Where should the copies be kept?");
}

TEST_F(OnboardingCoordinatorTest, StartsEmptyAndMovesThroughTheChoosingSteps) {
    EXPECT_EQ(coordinator.step(), Step::chooseWhatToBackUp);
    const auto draft = coordinator.currentDraft();
    EXPECT_TRUE(draft.sourcePaths.empty());
    EXPECT_EQ(draft.excludes, DefaultExcludeCatalog::ruleSet());
    EXPECT_EQ(draft.schedule, BackupSchedule::hourly());
    EXPECT_FALSE(draft.isReadyForDestination());
    EXPECT_FALSE(draft.isReadyToCreate());
    // A home path containing a space comes back as one suggestion, not split apart.
    EXPECT_EQ(coordinator.suggestedSources("/home/a b"), std::vector<std::string>{"/home/a b"});

    // An empty source list keeps the step at chooseWhatToBackUp, yet the given exclude set is
    // still stored in the draft, as the next check shows.
    EXPECT_EQ(coordinator.chooseSources({}, ExcludeRuleSet{}), Step::chooseWhatToBackUp);
    EXPECT_EQ(coordinator.currentDraft().excludes, ExcludeRuleSet{});
    EXPECT_EQ(coordinator.chooseSources({"/home/a"}, ExcludeRuleSet{}), Step::chooseWhere);
    // An empty name still advances the step, but prepareRecoverySheet then treats the destination
    // as not chosen and leaves the step where it is.
    EXPECT_EQ(coordinator.chooseDestination("", backend), Step::saveRecoverySheet);
    EXPECT_EQ(failureCode<OnboardingCoordinator::OnboardingError>(
                  [&] { coordinator.prepareRecoverySheet(); }),
              ErrorCode::destinationNotChosen);
    EXPECT_EQ(coordinator.step(), Step::saveRecoverySheet);

    // Advancing the injected clock by 42.5 seconds makes elapsed exactly 42.5, so elapsed is
    // measured on that clock.
    clock->advance(42.5);
    EXPECT_DOUBLE_EQ(coordinator.elapsed(), 42.5);
}

TEST_F(OnboardingCoordinatorTest, CreationNeedsASavedAndConfirmedSheetOfTheChosenDestination) {
    // With no sheet prepared, even the expected phrase is refused.
    EXPECT_FALSE(coordinator.confirmRecoverySheet("I have saved the password"));
    EXPECT_FALSE(coordinator.canCreateRepository());
    EXPECT_EQ(failureCode<OnboardingCoordinator::OnboardingError>(
                  [&] { coordinator.createRepository(); }),
              ErrorCode::destinationNotChosen);

    coordinator.chooseDestination("Disk", backend);
    const auto first = coordinator.prepareRecoverySheet();
    EXPECT_EQ(first.repositoryName, "Disk");
    // The phrase matches here in capitals, yet confirming alone does not allow creation: the sheet
    // must also be marked saved.
    EXPECT_TRUE(coordinator.confirmRecoverySheet("I HAVE SAVED THE PASSWORD"));
    EXPECT_FALSE(coordinator.canCreateRepository());
    // This refusal comes as RepositoryCreationCoordinator's CreationError, not as an
    // OnboardingError.
    EXPECT_EQ(failureCode<RepositoryCreationCoordinator::CreationError>(
                  [&] { coordinator.createRepository(); }),
              RepositoryCreationCoordinator::CreationError::Code::recoverySheetNotConfirmed);
    coordinator.markRecoverySheetSaved();
    EXPECT_TRUE(coordinator.canCreateRepository());

    // A second sheet has a new password; what was given for the first no longer counts.
    const auto second = coordinator.prepareRecoverySheet();
    EXPECT_NE(first.password, second.password);
    EXPECT_FALSE(coordinator.canCreateRepository());
    // Both marks must be given again for the new sheet, here saved before confirmed, the reverse
    // of the first sheet's order.
    coordinator.markRecoverySheetSaved();
    EXPECT_TRUE(coordinator.confirmRecoverySheet("I have saved the password"));
    EXPECT_TRUE(coordinator.canCreateRepository());

    // The same destination again keeps the sheet; another name or place forgets it.
    coordinator.chooseDestination("Disk", backend);
    EXPECT_TRUE(coordinator.canCreateRepository());
    // Same backend with another name drops the sheet, and createRepository then reports
    // destinationNotChosen rather than an unconfirmed sheet.
    coordinator.chooseDestination("Other disk", backend);
    EXPECT_FALSE(coordinator.canCreateRepository());
    EXPECT_EQ(failureCode<OnboardingCoordinator::OnboardingError>(
                  [&] { coordinator.createRepository(); }),
              ErrorCode::destinationNotChosen);
    // None of the refused creations wrote a repository to the store.
    EXPECT_TRUE(store->repositories().empty());
}

TEST_F(OnboardingCoordinatorTest, FinishBeforeCreationFailsAndLeavesTheStep) {
    EXPECT_EQ(failureCode<OnboardingCoordinator::OnboardingError>([&] { coordinator.finish(); }),
              ErrorCode::repositoryNotCreated);
    // The failed finish leaves the coordinator on its first step.
    EXPECT_EQ(coordinator.step(), Step::chooseWhatToBackUp);
    EXPECT_STREQ(OnboardingCoordinator::OnboardingError::repositoryNotCreated().what(),
                 "the destination has not been created yet");
    EXPECT_STREQ(OnboardingCoordinator::OnboardingError::destinationNotChosen().what(),
                 "choose a destination first");
}

// Tests run outside a sandbox, where nothing withholds the user's files.
TEST_F(OnboardingCoordinatorTest, ReportsFileAccessAsGrantedOutsideASandbox) {
    EXPECT_EQ(coordinator.fullDiskAccessStatus(), FullDiskAccess::Status::granted);
    EXPECT_FALSE(coordinator.fullDiskAccessConsequence().empty());
    // The two paths give exactly one warning between them.
    EXPECT_EQ(coordinator.warnings({"/home/a/Dropbox/x", "/home/a/Documents"}).size(), 1u);
}

} // namespace
} // namespace stowlark
