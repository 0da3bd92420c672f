/*
 * Runs ConnectionTester against the tier's SFTP and S3-compatible servers, once for each backend
 * given by the test parameter. Destinations come from one of two places.
 * RepositoryCreationCoordinator writes the entry into a RepositoryStore file in the temporary
 * folder and the secrets into an in-memory store. uncreated only stores secrets. Each test then
 * builds a tester over the fixture's driver and credentials and checks the outcome: found with its
 * restic id and version 2, wrong password, empty, or unusable within a time bound.
 */
#include "setup/destinations/ConnectionTester.hpp"

#include "core/configuration/RepositoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "setup/onboarding/RepositoryCreationCoordinator.hpp"
#include "tests/support/RemoteServers.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using test::RemoteBackend;

namespace fs = std::filesystem;
using Outcome = ConnectionTestResult::Outcome;

constexpr auto servers = &test::RemoteServers::started;

/// Creates destinations on the tier's servers through the creation coordinator and tests
/// them, as the setup screens do. restic reaches the S3 server's throwaway certificate
/// through a wrapper that only adds SSL_CERT_FILE: the access keys must come from the
/// coordinator and the tester themselves.
class RemoteSetupTest : public ::testing::TestWithParam<RemoteBackend> {
protected:
    RemoteSetupTest() {
        const auto wrapper = servers().certifyingRestic(folder.path());
        ResticGlobalOptions options;
        if (GetParam() == RemoteBackend::sftp) {
            options.extendedOptions = servers().sftpOptions();
        }
        // The driver is built in the body rather than the initializer list because its options
        // depend on GetParam. Its cache sits in the temporary folder.
        driver = std::make_shared<ResticDriver>(wrapper, folder / "cache", options);
    }

    RepositoryBackend backend(const std::string& name) const {
        return GetParam() == RemoteBackend::sftp ? servers().sftpBackend(name)
                                                 : servers().s3Backend(name);
    }

    /// create makes a destination through the whole guarded creation.
    Repository create(const std::string& name) {
        RepositoryCreationCoordinator coordinator(driver, credentials, store);
        // backend(name) places the destination by its name. The wrong-password check relies on
        // uncreated with the same name reaching this same place.
        coordinator.prepare(name, backend(name));
        if (GetParam() == RemoteBackend::s3) {
            // The S3 keys are stored under the id the coordinator prepared, before finish, so they
            // are in place when the repository is made.
            coordinator.storeS3Credentials(servers().s3AccessKeyID, servers().s3SecretAccessKey,
                                           *coordinator.preparedRepositoryID());
        }
        // These steps follow the setup screens in order: sheet saved, confirmation typed, then
        // finish creates the repository and returns the stored entry.
        coordinator.markRecoverySheetSaved();
        coordinator.confirm("I have saved the password");
        return coordinator.finish();
    }

    /// uncreated is a destination on the server with a password and keys but no repository.
    Repository uncreated(const std::string& name, const std::string& password) {
        Repository repository;
        // A fresh random id keeps these secrets apart from those of a created destination with the
        // same name.
        repository.id = RepositoryID::random();
        repository.name = name;
        repository.backend = backend(name);
        credentials->setSecret(password, SecretKind::repositoryPassword, repository.id);
        if (GetParam() == RemoteBackend::s3) {
            credentials->setSecret(servers().s3AccessKeyID, SecretKind::s3AccessKeyID,
                                   repository.id);
            credentials->setSecret(servers().s3SecretAccessKey, SecretKind::s3SecretAccessKey,
                                   repository.id);
        }
        return repository;
    }

    // Each call builds a new tester over the fixture's current driver. A test that replaces
    // driver, as the unreachable case does, therefore affects only testers made afterwards.
    ConnectionTester tester(double timeout = 120) const {
        return ConnectionTester(driver, std::make_shared<RepositoryResolver>(credentials), timeout);
    }

    test::TemporaryFolder folder;
    std::shared_ptr<ResticDriver> driver;
    std::shared_ptr<InMemoryCredentialStore> credentials =
        std::make_shared<InMemoryCredentialStore>();
    // folder is declared first, so it exists before this initializer places the store's file
    // inside it.
    std::shared_ptr<RepositoryStore> store =
        std::make_shared<RepositoryStore>(folder / "repositories.json");
};

TEST_P(RemoteSetupTest, CreatesADestinationThatTheTesterFinds) {
    // The random suffix gives each run its own place on the servers.
    const auto name = "created-" + RepositoryID::random().description();
    const auto created = create(name);
    EXPECT_EQ(store->repositories(), std::vector{created});
    ASSERT_TRUE(created.resticRepositoryID);

    const auto result = tester().test(created);
    // 2 is the repository format version the tester reports.
    EXPECT_EQ(result.outcome, Outcome::existingRepository(*created.resticRepositoryID, 2));

    // The same name reaches the created repository's place, but under a new id that holds another
    // password. The outcome must therefore be WrongPassword, not not-found or empty.
    auto wrong = uncreated(name, "not the password");
    const auto refused = tester().test(wrong);
    ASSERT_TRUE(refused.error());
    EXPECT_TRUE(refused.error()->is<StowlarkError::WrongPassword>()) << refused.error()->what();
}

TEST_P(RemoteSetupTest, AnEmptyPlaceIsReachableButEmpty) {
    const auto result =
        tester().test(uncreated("empty-" + RepositoryID::random().description(), "pw"));
    const auto error = result.error();
    // gtest builds the streamed text only when the expectation fails, that is, only when error
    // holds a value.
    EXPECT_FALSE(error) << error->code() << ": " << error->what();
    EXPECT_EQ(result.outcome, Outcome::reachableButEmpty());
}

TEST_P(RemoteSetupTest, AnUnreachableServerFailsWithinTheTimeOut) {
    auto repository = uncreated("unreachable", "pw");
    if (GetParam() == RemoteBackend::sftp) {
        // Without the tier's ssh command restic dials the named host, which refuses.
        driver = std::make_shared<ResticDriver>(test::resticExecutable, folder / "cache");
        repository.backend = RepositoryBackend::sftp("nobody", "127.0.0.1", 1, "/srv/none");
    } else {
        S3Settings settings =
            repository.backend.get_if<RepositoryBackend::S3Compatible>()->settings;
        settings.endpoint = "127.0.0.1:1";
        repository.backend = RepositoryBackend::s3Compatible(settings);
    }
    const auto result = tester(30).test(repository);
    EXPECT_FALSE(result.isUsable());
    // The bound of 120 sits well above the 30 given to this tester, so the test fails only when
    // the attempt runs far past its limit.
    EXPECT_LT(result.duration, 120);
}

INSTANTIATE_TEST_SUITE_P(Servers, RemoteSetupTest,
                         ::testing::Values(RemoteBackend::sftp, RemoteBackend::s3),
                         test::remoteBackendName);

} // namespace
} // namespace stowlark
