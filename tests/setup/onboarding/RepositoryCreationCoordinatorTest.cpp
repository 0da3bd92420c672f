/*
 * Drives a RepositoryCreationCoordinator whose ResticDriver points at an executable that does not
 * exist, together with an in-memory credential store and a RepositoryStore in a temporary folder.
 * The tests walk the order the coordinator needs: prepare a recovery sheet, mark it saved, confirm
 * the phrase, then finish. They check that finish is refused until those steps are done, that
 * preparing again starts over, and that a failing init or a failing password store leaves no
 * secret and no destination behind. A last test stores object-storage keys directly.
 */
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"

#include "core/configuration/RepositoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using Coordinator = RepositoryCreationCoordinator;
using Code = Coordinator::CreationError::Code;

/// The driver's restic does not exist: every creation that gets past the guard fails in init.
class RepositoryCreationCoordinatorTest : public ::testing::Test {
protected:
    // Declared first because members are initialised in declaration order: the store file, the
    // cache and the repository path below are all built from this folder.
    test::TemporaryFolder folder;
    std::shared_ptr<InMemoryCredentialStore> credentials =
        std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<RepositoryStore> store =
        std::make_shared<RepositoryStore>(folder / "repositories.json");
    Coordinator coordinator{std::make_shared<ResticDriver>(folder / "no-restic", folder / "cache"),
                            credentials, store};
    // This folder is never created; with no restic to run, nothing is ever written there.
    RepositoryBackend backend = RepositoryBackend::localFolder((folder / "repo").string());
};

// Calls finish and returns the code of the CreationError it throws. Any other exception leaves the
// test. If finish returns normally, the test is marked failed and a value-initialised Code is
// returned.
Code refusal(Coordinator& coordinator) {
    try {
        coordinator.finish();
    } catch (const Coordinator::CreationError& error) {
        return error.code();
    }
    ADD_FAILURE() << "finish was not refused";
    return {};
}

TEST_F(RepositoryCreationCoordinatorTest, FinishIsRefusedUntilTheSheetIsSavedAndConfirmed) {
    EXPECT_FALSE(coordinator.canFinish());
    // Before anything is prepared, finish is refused with alreadyFinished rather than
    // recoverySheetNotConfirmed.
    EXPECT_EQ(refusal(coordinator), Code::alreadyFinished);
    EXPECT_EQ(coordinator.step(), Coordinator::Step::describingDestination());

    const auto sheet = coordinator.prepare("Disk", backend);
    EXPECT_EQ(coordinator.step(), Coordinator::Step::awaitingRecoverySheetConfirmation());
    EXPECT_EQ(sheet.repositoryName, "Disk");
    EXPECT_EQ(sheet.backendKind, "Folder");
    // The location is the backend's folder path exactly as it was given.
    EXPECT_EQ(sheet.resticLocation, (folder / "repo").string());
    // No restic here to ask: the sheet claims no version it cannot know.
    EXPECT_EQ(sheet.resticVersion, "0.14.0 or later");
    EXPECT_EQ(refusal(coordinator), Code::recoverySheetNotConfirmed);

    // Marking the sheet saved is not enough by itself; the phrase must be confirmed too.
    coordinator.markRecoverySheetSaved();
    EXPECT_FALSE(coordinator.canFinish());
    EXPECT_EQ(refusal(coordinator), Code::recoverySheetNotConfirmed);
    // Leading spaces, lower case and a trailing line feed are all forgiven.
    EXPECT_TRUE(coordinator.confirm("  i have saved the password\n"));
    EXPECT_TRUE(coordinator.canFinish());
    // A wrong phrase typed after a right one withdraws the earlier confirmation, so canFinish is
    // false again.
    EXPECT_FALSE(coordinator.confirm("I have saved the password."));
    EXPECT_FALSE(coordinator.canFinish());
    EXPECT_EQ(refusal(coordinator), Code::recoverySheetNotConfirmed);
    EXPECT_EQ(coordinator.step(), Coordinator::Step::awaitingRecoverySheetConfirmation());
    // None of the refused finishes stored anything.
    EXPECT_EQ(credentials->count(), 0u);
}

TEST_F(RepositoryCreationCoordinatorTest, PreparingAgainForgetsTheEarlierSheet) {
    const auto first = coordinator.prepare("Disk", backend);
    const auto firstID = coordinator.preparedRepositoryID();
    coordinator.markRecoverySheetSaved();
    coordinator.confirm("I have saved the password");
    // A second prepare gives a new password and a new repository ID, and it drops the saved and
    // confirmed marks.
    const auto second = coordinator.prepare("Disk", backend);
    EXPECT_NE(first.password, second.password);
    EXPECT_NE(coordinator.preparedRepositoryID(), firstID);
    EXPECT_FALSE(coordinator.canFinish());
    EXPECT_EQ(refusal(coordinator), Code::recoverySheetNotConfirmed);
}

TEST_F(RepositoryCreationCoordinatorTest, AFailingInitLeavesNoSecretAndNoDestination) {
    coordinator.prepare("Disk", backend);
    const auto id = *coordinator.preparedRepositoryID();
    // Keys stored under the prepared ID before finish must be removed as well when init fails, so
    // the count below reaches zero.
    coordinator.storeS3Credentials("key", "secret", id);
    coordinator.markRecoverySheetSaved();
    coordinator.confirm("I have saved the password");
    std::optional<StowlarkError> thrown;
    try {
        coordinator.finish();
    } catch (const StowlarkError& error) {
        thrown = error;
    }
    ASSERT_TRUE(thrown);
    // The failed step carries the very error that finish threw.
    EXPECT_EQ(coordinator.step(), Coordinator::Step::failed(*thrown));
    EXPECT_EQ(credentials->count(), 0u);
    EXPECT_TRUE(store->repositories().empty());
    // After a failure, a further finish is refused as alreadyFinished.
    EXPECT_EQ(refusal(coordinator), Code::alreadyFinished);
}

TEST_F(RepositoryCreationCoordinatorTest, AFailingPasswordStoreFailsTheCreation) {
    coordinator.prepare("Disk", backend);
    coordinator.markRecoverySheetSaved();
    coordinator.confirm("I have saved the password");
    // The failure is set only after confirmation, so only the password write during finish meets
    // it.
    credentials->failure = std::make_exception_ptr(std::runtime_error("keyring locked"));
    try {
        coordinator.finish();
        ADD_FAILURE() << "no error";
    } catch (const StowlarkError& error) {
        // The store's message surfaces as a restic failure with exit code -1.
        EXPECT_EQ(error, StowlarkError::resticFailed(-1, "keyring locked"));
        // The store's own failure stays reachable, so that it is not worded as restic's.
        const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
        ASSERT_NE(nested, nullptr);
        EXPECT_THROW(nested->rethrow_nested(), std::runtime_error);
    }
    EXPECT_TRUE(store->repositories().empty());
}

TEST_F(RepositoryCreationCoordinatorTest, StoresBothObjectStorageKeysOrStopsAtTheFirstFailure) {
    // Any ID works here; it does not have to be a prepared one.
    const auto id = RepositoryID::random();
    coordinator.storeS3Credentials("AKID", "SECRET", id);
    EXPECT_EQ(credentials->secret(SecretKind::s3AccessKeyID, id), "AKID");
    EXPECT_EQ(credentials->secret(SecretKind::s3SecretAccessKey, id), "SECRET");
    // With the store failing, its own runtime_error reaches the caller as it is, not wrapped in a
    // StowlarkError.
    credentials->failure = std::make_exception_ptr(std::runtime_error("locked"));
    EXPECT_THROW(coordinator.storeS3Credentials("A", "B", RepositoryID::random()),
                 std::runtime_error);
}

} // namespace
} // namespace stowlark
