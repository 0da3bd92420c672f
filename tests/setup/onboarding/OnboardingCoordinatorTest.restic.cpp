/*
 * Runs one complete onboarding through test::runOnboarding against real restic with in-memory
 * credentials, then checks what the first run leaves behind: the single stored repository and its
 * backend, the saved password, and the "Everything" source set with its defaults. It also reads
 * the restic repository id back from the repository itself. It ends by checking that a finished
 * creation cannot be repeated.
 */
#include "setup/onboarding/OnboardingCoordinator.hpp"

#include "core/secrets/InMemoryCredentialStore.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"
#include "tests/setup/onboarding/OnboardingFlow.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(OnboardingCoordinatorResticTest, AFirstRunCreatesTheDestinationAndTheEverythingSet) {
    const test::TemporaryFolder folder;
    const auto clock = std::make_shared<TestClock>(dateFromUnixSeconds(1.8e9));
    const auto credentials = std::make_shared<InMemoryCredentialStore>();
    const auto store = std::make_shared<RepositoryStore>(folder / "repositories.json");
    const auto driver = std::make_shared<ResticDriver>(test::resticExecutable, folder / "cache");
    OnboardingCoordinator coordinator(driver, credentials, store, clock);

    const auto backend = RepositoryBackend::localFolder((folder / "repo").string());
    const auto outcome =
        test::runOnboarding(coordinator, *clock, (folder / "home").string(), backend);

    // The store holds exactly the one repository onboarding created, equal field for field.
    EXPECT_EQ(store->repositories(), std::vector{outcome.repository});
    EXPECT_EQ(outcome.repository.backend, backend);
    EXPECT_EQ(outcome.recoverySheet.resticLocation, backend.resticLocation());
    EXPECT_EQ(credentials->secret(SecretKind::repositoryPassword, outcome.repository.id),
              outcome.recoverySheet.password);
    EXPECT_EQ(store->sourceSets(), std::vector{outcome.sourceSet});
    EXPECT_EQ(outcome.sourceSet.name, "Everything");
    // The set covers only the home folder passed to runOnboarding and sends to the new repository
    // alone.
    EXPECT_EQ(outcome.sourceSet.paths, std::vector{(folder / "home").string()});
    EXPECT_EQ(outcome.sourceSet.destinationIDs, std::vector{outcome.repository.id});
    EXPECT_EQ(outcome.sourceSet.schedule, BackupSchedule::hourly());
    EXPECT_TRUE(outcome.sourceSet.isEnabled);
    EXPECT_TRUE(outcome.sourceSet.stayOnOneFileSystem);
    EXPECT_EQ(outcome.fullDiskAccess, FullDiskAccess::Status::granted); // no sandbox here
    // Reading the config back from restic with the sheet's password confirms that the stored
    // resticRepositoryID is the id restic gave the new repository.
    const auto config = driver->repositoryConfig(
        {backend.resticLocation(), outcome.recoverySheet.password, {}}, 60);
    EXPECT_EQ(outcome.repository.resticRepositoryID, config.id);

    // The creation is done: the same sheet cannot create a second destination.
    EXPECT_THROW(coordinator.createRepository(), RepositoryCreationCoordinator::CreationError);
}

} // namespace
} // namespace stowlark
