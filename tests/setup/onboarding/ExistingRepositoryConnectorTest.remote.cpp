/*
 * Runs replacePassword against real SFTP and S3-compatible servers, once per backend through the
 * parameterised fixture. The fixture creates a destination with RepositoryCreationCoordinator and
 * keeps the password from the prepared sheet. It then deletes the saved repository password,
 * leaving the S3 access keys stored. The test checks that a wrong password is refused as
 * wrongPassword with nothing saved, and that the sheet's password is then accepted and saved.
 */
#include "setup/onboarding/ExistingRepositoryConnector.hpp"

#include "core/configuration/RepositoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"
#include "tests/support/RemoteServers.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using test::RemoteBackend;

using Connector = ExistingRepositoryConnector;

constexpr auto servers = &test::RemoteServers::started;

/// A destination made on the tier's servers whose saved password is gone, as on a computer
/// whose keyring lost it: the password sheet is all that opens it again. An object store's
/// access keys stay saved, and only they reach restic, so the sheet must use them.
class RemoteConnectorTest : public ::testing::TestWithParam<RemoteBackend> {
protected:
    RemoteConnectorTest() {
        ResticGlobalOptions options;
        // Only SFTP needs extended options for restic to reach its server.
        if (GetParam() == RemoteBackend::sftp) {
            options.extendedOptions = servers().sftpOptions();
        }
        driver = std::make_shared<ResticDriver>(servers().certifyingRestic(folder.path()),
                                                folder / "cache", options);
        // A random name gives each run its own repository on the shared servers.
        const auto name = "connect-" + RepositoryID::random().description();
        RepositoryCreationCoordinator coordinator(driver, credentials, store);
        sheetPassword =
            coordinator
                .prepare(name, GetParam() == RemoteBackend::sftp ? servers().sftpBackend(name)
                                                                 : servers().s3Backend(name))
                .password;
        if (GetParam() == RemoteBackend::s3) {
            // The access keys are stored under the prepared repository's id before finish, and
            // they outlive the password deleted below.
            coordinator.storeS3Credentials(servers().s3AccessKeyID, servers().s3SecretAccessKey,
                                           *coordinator.preparedRepositoryID());
        }
        // The coordinator's steps run in this order: sheet saved, phrase confirmed, finish.
        coordinator.markRecoverySheetSaved();
        coordinator.confirm("I have saved the password");
        destination = coordinator.finish();
        // Only the repository password is deleted; secretsBefore counts what remains, so the
        // failed attempt can be shown to add nothing.
        credentials->deleteSecret(SecretKind::repositoryPassword, destination.id);
        secretsBefore = credentials->count();
    }

    test::TemporaryFolder folder;
    std::shared_ptr<ResticDriver> driver;
    std::shared_ptr<InMemoryCredentialStore> credentials =
        std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<RepositoryStore> store =
        std::make_shared<RepositoryStore>(folder / "repositories.json");
    std::string sheetPassword;
    Repository destination;
    std::size_t secretsBefore = 0;
};

TEST_P(RemoteConnectorTest, AWrongPasswordSaysSoAndSavesNothing) {
    const Connector connector(driver, credentials, store);
    try {
        connector.replacePassword(destination, Connector::Password::fromTyped("not-the-password"));
        ADD_FAILURE() << "the wrong password was taken";
    } catch (const Connector::ConnectError& error) {
        EXPECT_EQ(error.code(), Connector::ConnectError::Code::wrongPassword) << error.sentence();
        EXPECT_EQ(error.sentence(),
                  "This password does not open this backup. Type it exactly as the recovery "
                  "sheet shows it — capital letters and hyphens count.");
    }
    // The refused password left no entry under the destination's id.
    EXPECT_EQ(credentials->secret(SecretKind::repositoryPassword, destination.id), std::nullopt);
    EXPECT_EQ(credentials->count(), secretsBefore);

    // The same connector, given the sheet's password, opens the repository and saves it.
    connector.replacePassword(destination, Connector::Password::fromTyped(sheetPassword));
    EXPECT_EQ(credentials->secret(SecretKind::repositoryPassword, destination.id), sheetPassword);
}

INSTANTIATE_TEST_SUITE_P(Servers, RemoteConnectorTest,
                         ::testing::Values(RemoteBackend::sftp, RemoteBackend::s3),
                         test::remoteBackendName);

} // namespace
} // namespace stowlark
