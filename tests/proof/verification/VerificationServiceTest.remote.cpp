#include "proof/verification/VerificationService.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "orchestration/control/BackupQueue.hpp"
#include "platform/network/StubNetworkState.hpp"
#include "tests/support/RemoteServers.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A data check of an SFTP destination, slowed by its download limit, loses its server
// part-way: it ends by itself, recorded as the network failure it is.
TEST(VerificationServiceRemoteTest, AnSftpServerStoppedDuringACheckIsANetworkFailure) {
    const auto servers = test::RemoteServers::fromEnvironment();
    test::TemporaryFolder folder;
    Repository repository;
    repository.id = RepositoryID::random();
    repository.name = "Remote";
    // The host is the name the tier's ssh configuration knows; restic reaches it through the
    // sftp.command option.
    repository.backend = RepositoryBackend::sftp("stowlark-sftp", "stowlark-sftp", std::nullopt,
                                                 (servers.sftpRoot / "checked").string());
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    credentials->setSecret("remote check password", SecretKind::repositoryPassword, repository.id);
    auto resolver = std::make_shared<RepositoryResolver>(credentials);
    ResticGlobalOptions options;
    options.extendedOptions = servers.sftpOptions();
    auto driver = std::make_shared<ResticDriver>(test::resticExecutable, folder / "cache", options);
    const auto reference = resolver->reference(repository);
    driver->initializeRepository(reference);
    test::writeFile(folder / "source" / "random.bin", test::pseudoRandomBytes(4 * 1024 * 1024, 21));
    driver->backup(reference, {(folder / "source").string()}, {}, {"stowlark"}, std::nullopt, false,
                   false);

    auto history = std::make_shared<HistoryStore>(folder / "history.sqlite");
    VerificationService service(driver, resolver, history, std::make_shared<BackupQueue>(2),
                                std::make_shared<SystemClock>(),
                                std::make_shared<StubNetworkState>(true, false, false));
    // Reading 4 MiB at 64 KiB/s takes about a minute: the server goes in the middle of it.
    auto check = std::async(std::launch::async, [&] {
        return service.runDataCheck(repository, {7, 30, 100, true, 64});
    });
    // The server goes once it is reading a pack for restic, which at 64 KiB/s takes a while.
    ASSERT_TRUE(test::waitForOpenFileUnder(servers.sftpRoot / "checked" / "data"));
    servers.stopSftpServer();
    const auto stopped = std::chrono::steady_clock::now();

    // restic is stopped once its ssh reports the connection closed, rather than after about
    // 100 s of retries through a connection restic 0.14 never opens again; what it already
    // fetched it may go on reading for up to a minute, longer on a loaded machine.
    ASSERT_EQ(check.wait_for(120s), std::future_status::ready) << "the check hangs";
    const auto record = check.get();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 120s);
    EXPECT_FALSE(record.passed);
    EXPECT_EQ(record.errorCount, 1);
    EXPECT_EQ(record.brokenPacks, "") << "a lost server is no damage";
    const auto lines = history->logEntries(std::nullopt, LogLevel::debug, 10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Deep verification of “Remote” could not run: Stowlark could not "
                                "reach this backup destination.");
    EXPECT_FALSE(history->lastVerification(RunKind::dataCheck, repository.id))
        << "a check that lost its server is no check that found a fault";
    EXPECT_EQ(history->lastRun(RunKind::dataCheck, repository.id)->errorCode,
              std::optional<std::string>("network_unreachable"));
}

} // namespace
} // namespace stowlark
