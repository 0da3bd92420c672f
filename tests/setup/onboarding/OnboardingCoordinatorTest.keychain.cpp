/*
 * Runs a full onboarding against real restic with the system keyring as credential store. It then
 * checks that the keyring holds the sheet's password under the new repository's id, that restic
 * opens the repository with it, and that deleting the repository's secrets leaves none behind.
 */
#include "setup/onboarding/OnboardingCoordinator.hpp"

#include "core/model/Uuid.hpp"
#include "core/secrets/KeychainCredentialStore.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/setup/onboarding/OnboardingFlow.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(OnboardingCoordinatorKeychainTest, AFirstRunKeepsThePasswordInTheKeyring) {
    const test::TemporaryFolder folder;
    const auto clock = std::make_shared<TestClock>(dateFromUnixSeconds(1.8e9));
    // A service prefix of this run's own keeps the test apart from every other item.
    const auto credentials = std::make_shared<KeychainCredentialStore>(
        "org.stowlark.test." + Uuid::random().uuidString(), false);
    const auto store = std::make_shared<RepositoryStore>(folder / "repositories.json");
    const auto driver = std::make_shared<ResticDriver>(test::resticExecutable, folder / "cache");
    OnboardingCoordinator coordinator(driver, credentials, store, clock);

    const auto outcome =
        test::runOnboarding(coordinator, *clock, (folder / "home").string(),
                            RepositoryBackend::localFolder((folder / "repo").string()));

    EXPECT_EQ(credentials->secret(SecretKind::repositoryPassword, outcome.repository.id),
              outcome.recoverySheet.password);
    // Restic opening the repository with the sheet's location and password shows that the stored
    // password is the one the repository was created with.
    EXPECT_NO_THROW(driver->repositoryConfig(
        {outcome.recoverySheet.resticLocation, outcome.recoverySheet.password, {}}, 60));
    // Deleting at the end also clears this run's item from the keyring.
    credentials->deleteAllSecrets(outcome.repository.id);
    EXPECT_EQ(credentials->secret(SecretKind::repositoryPassword, outcome.repository.id),
              std::nullopt);
}

} // namespace
} // namespace stowlark
