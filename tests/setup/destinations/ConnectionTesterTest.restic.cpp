/*
 * Runs ConnectionTester against local-folder repositories with the real restic executable, which
 * keeps its cache in the temporary folder. destination builds a local-folder Repository and,
 * unless the password is null, stores that password under the destination's id for the resolver.
 * The tests cover several cases. An existing repository is found with its id and version, and a
 * wrong password is told apart. A foreign lock neither blocks the test nor gains a lock beside it.
 * An absent or empty place reads as empty and is left as it was. A folder that cannot be written
 * fails early.
 */
#include "setup/destinations/ConnectionTester.hpp"

#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/support/ForeignLock.hpp"
#include "tests/support/ReadOnlyMount.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using Outcome = ConnectionTestResult::Outcome;

class ConnectionTesterResticTest : public ::testing::Test {
protected:
    ConnectionTesterResticTest()
        : driver(std::make_shared<ResticDriver>(test::resticExecutable, folder / "cache")),
          credentials(std::make_shared<InMemoryCredentialStore>()),
          tester(driver, std::make_shared<RepositoryResolver>(credentials), 120) {}

    Repository destination(const std::filesystem::path& path, const char* password) {
        Repository repository;
        repository.name = "Test";
        repository.backend = RepositoryBackend::localFolder(path.string());
        if (password != nullptr) {
            credentials->setSecret(password, SecretKind::repositoryPassword, repository.id);
        }
        return repository;
    }

    test::TemporaryFolder folder;
    std::shared_ptr<ResticDriver> driver;
    std::shared_ptr<InMemoryCredentialStore> credentials;
    ConnectionTester tester;
};

TEST_F(ConnectionTesterResticTest, FindsAnExistingRepositoryWithItsIdentifierAndVersion) {
    const auto repository = folder / "repo";
    const auto id = driver->initializeRepository({repository.string(), "secret", {}});
    // The config file is read now so the test can show afterwards that the tester left it
    // unchanged.
    const auto before = test::readFile(repository / "config");

    const auto result = tester.test(destination(repository, "secret"));
    EXPECT_EQ(result.outcome, Outcome::existingRepository(id, 2));
    EXPECT_TRUE(result.isUsable());
    EXPECT_EQ(result.error(), std::nullopt);
    // The duration is greater than zero because restic really ran, unlike in the pre-check tests.
    EXPECT_GT(result.duration, 0);
    EXPECT_EQ(test::readFile(repository / "config"), before);

    // Same folder, other password: the outcome must be WrongPassword rather than not found or
    // empty.
    const auto wrong = tester.test(destination(repository, "not the password"));
    ASSERT_TRUE(wrong.error());
    EXPECT_TRUE(wrong.error()->is<StowlarkError::WrongPassword>()) << wrong.error()->what();
}

// Recognising a backup reads its configuration without a lock: another computer's exclusive
// lock, one left two hours ago or one renewed just now, neither refuses it nor gains a lock
// of this computer beside it.
TEST_F(ConnectionTesterResticTest, AnotherComputersLockDoesNotStopRecognisingTheBackup) {
    using namespace std::chrono_literals;
    struct Case {
        const char* label;
        std::filesystem::path repository;
        test::ForeignLock lock;
    } cases[] = {
        {"left two hours ago",
         folder / "left",
         {"other-box", 4242, std::chrono::system_clock::now() - 2h, true}},
        {"renewed just now",
         folder / "busy",
         {"other-box", 4243, std::chrono::system_clock::now(), true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case uses its own folder, so one case's lock never meets the other case's
        // repository.
        const auto id = driver->initializeRepository({c.repository.string(), "secret", {}});
        // The lock is written for the other host using the repository password. writeInto returns
        // what lockFiles should list afterwards.
        const auto lock = c.lock.writeInto(c.repository, "secret");

        const auto result = tester.test(destination(c.repository, "secret"));
        EXPECT_EQ(result.outcome, Outcome::existingRepository(id, 2))
            << (result.error() ? result.error()->what() : "");
        // Exactly the foreign lock remains: the tester added no lock and removed none.
        EXPECT_EQ(test::lockFiles(c.repository), std::vector{lock});
    }
}

TEST_F(ConnectionTesterResticTest, AReachablePlaceWithoutARepositoryIsEmptyAndStaysUntouched) {
    // Only empty is created; not-yet stays absent.
    std::filesystem::create_directories(folder / "empty");
    // A folder typed with a trailing slash is the same folder.
    const std::filesystem::path places[] = {
        folder / "empty", folder / "not-yet", folder.path().string() + "/empty/",
        folder.path().string() + "/not-yet/", folder.path().string() + "/not-yet//"};
    for (const auto& place : places) {
        SCOPED_TRACE(place);
        const auto result = tester.test(destination(place, "secret"));
        EXPECT_EQ(result.outcome, Outcome::reachableButEmpty());
        EXPECT_TRUE(result.isUsable());
    }
    // Checking both folders afterwards shows the test neither initialised a repository nor created
    // the missing folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder / "empty"));
    EXPECT_FALSE(std::filesystem::exists(folder / "not-yet"));
}

TEST_F(ConnectionTesterResticTest, AFolderThatIsNotWritableFailsBeforeRestic) {
    const test::ReadOnlyMount readOnly(folder / "source", folder / "read-only");
    // When a read-only mount cannot be made, a folder whose owner may only read and list it is
    // used instead.
    if (!readOnly.mounted()) {
        std::filesystem::create_directories(folder / "read-only");
        std::filesystem::permissions(folder / "read-only", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_exec);
    }
    const auto path = (folder / "read-only").string();
    const auto result = tester.test(destination(path, "secret"));
    // The refusal names the path as typed, gives its reason, and marks the destination folder as
    // what refused.
    EXPECT_EQ(result.outcome, Outcome::failed(StowlarkError::permissionDenied(
                                  path, "the destination folder is not writable",
                                  StowlarkError::Refuser::destinationFolder)));
}

} // namespace
} // namespace stowlark
