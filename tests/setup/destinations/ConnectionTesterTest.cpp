/*
 * Checks that ConnectionTester turns each failure it can spot before running restic into a failed
 * outcome, not an exception or a restic run. The fixture gives the tester a driver whose
 * executable path does not exist, a resolver over an in-memory credential store, a limit of 60,
 * and a disk lookup rooted in the temporary folder. Each case calls test on a Repository built by
 * destination, then reads the result's outcome, error and duration.
 */
#include "setup/destinations/ConnectionTester.hpp"

#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/RemovableDisks.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace stowlark {
namespace {

using Outcome = ConnectionTestResult::Outcome;

/// The pre-check cases never reach restic: the driver's executable does not exist, so a run
/// would fail as a missing restic, never as the errors expected here.
class ConnectionTesterTest : public ::testing::Test {
protected:
    ConnectionTesterTest()
        : credentials(std::make_shared<InMemoryCredentialStore>()),
          tester(std::make_shared<ResticDriver>(folder / "no-restic", folder / "cache"),
                 std::make_shared<RepositoryResolver>(credentials), 60,
                 RemovableDisks(
                     "ann", [](const std::filesystem::path&) { return false; }, folder.path())) {}

    Repository destination(RepositoryBackend backend) const {
        Repository repository;
        repository.name = "Test";
        repository.backend = std::move(backend);
        return repository;
    }

    test::TemporaryFolder folder;
    std::shared_ptr<InMemoryCredentialStore> credentials;
    ConnectionTester tester;
};

TEST_F(ConnectionTesterTest, PreCheckFailuresNeverStartRestic) {
    test::writeFile(folder / "file", "x");
    struct Case {
        const char* label;
        RepositoryBackend backend;
        StowlarkError expected;
    };
    const auto missing = (folder / "no/such/parent").string();
    // The typed variants end in a slash, and the expected error repeats the text exactly as typed.
    const auto missingTyped = missing + "/";
    const auto file = (folder / "file").string();
    const auto fileTyped = file + "/";
    const auto unmounted = (folder / "media/ann/Backup Disk").string();
    // An unplugged disk may leave its empty mount folder behind.
    const auto leftBehind = (folder / "media/ann/Left").string();
    // The folder is created so that it exists, yet the verdict must still be repositoryNotFound,
    // because the mount test reports nothing mounted there.
    std::filesystem::create_directories(leftBehind);
    const Case cases[] = {
        {"parent missing", RepositoryBackend::localFolder(missing),
         StowlarkError::repositoryNotFound(missing)},
        {"parent missing, typed with a slash", RepositoryBackend::localFolder(missingTyped),
         StowlarkError::repositoryNotFound(missingTyped)},
        {"a file", RepositoryBackend::localFolder(file), StowlarkError::repositoryNotFound(file)},
        {"a file typed with a slash", RepositoryBackend::localFolder(fileTyped),
         StowlarkError::repositoryNotFound(fileTyped)},
        {"disk not mounted", RepositoryBackend::externalDisk("Backup Disk", "Stowlark", "UUID"),
         StowlarkError::repositoryNotFound(unmounted)},
        {"disk unmounted from a folder that stays",
         RepositoryBackend::externalDisk("Left", "Stowlark", "UUID"),
         StowlarkError::repositoryNotFound(leftBehind)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = tester.test(destination(c.backend));
        // The outcome and error() must agree on the same error.
        EXPECT_EQ(result.outcome, Outcome::failed(c.expected));
        EXPECT_FALSE(result.isUsable());
        EXPECT_EQ(result.error(), c.expected);
        // Zero is allowed because no process ran.
        EXPECT_GE(result.duration, 0);
    }
    // The driver never made its cache folder, so no case got as far as restic.
    EXPECT_FALSE(std::filesystem::exists(folder / "cache"));
}

TEST_F(ConnectionTesterTest, FailuresBeforeResticAreClassifiedNotThrown) {
    // No password stored: the resolver's passwordMissing is the outcome.
    const auto noPassword = tester.test(destination(RepositoryBackend::localFolder(folder.path())));
    ASSERT_TRUE(noPassword.error());
    EXPECT_TRUE(noPassword.error()->is<StowlarkError::PasswordMissing>());

    // An SFTP address the resolver refuses is told as such, before restic is asked.
    auto sftp = destination(RepositoryBackend::sftp("-oProxyCommand=x", "host", {}, "/srv"));
    // The password is stored under this destination's id so that resolution gets past the password
    // step and reaches the address check. The user name begins with a dash, and the expected error
    // names the user name field.
    credentials->setSecret("pw", SecretKind::repositoryPassword, sftp.id);
    const auto unsafe = tester.test(sftp).error();
    ASSERT_TRUE(unsafe);
    EXPECT_EQ(*unsafe, StowlarkError::unsafeSftpAddress("user name"));

    // An error of another type becomes resticFailed with exit code -1 and its text.
    credentials->failure = std::make_exception_ptr(std::runtime_error("store gone"));
    const auto other = tester.test(sftp).error();
    // It is cleared right after the call so that the failure touches only that one test.
    credentials->failure = nullptr;
    ASSERT_TRUE(other);
    EXPECT_EQ(*other, StowlarkError::resticFailed(-1, "store gone"));
}

} // namespace
} // namespace stowlark
