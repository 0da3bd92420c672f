#include "proof/verification/VerificationService.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "orchestration/control/BackupQueue.hpp"
#include "platform/network/StubNetworkState.hpp"
#include "tests/support/PinnedLocale.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <unistd.h>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Policy = VerificationService::Policy;

constexpr const char* password = "verification fixture password";

// Checked is a repository in a temporary folder with one snapshot of 4 MiB of random bytes and
// a few small files, and a verification service over it as the application makes one.
class VerificationServiceResticTest : public ::testing::Test {
protected:
    void SetUp() override {
        repository.id = RepositoryID::random();
        repository.name = "Local";
        repository.backend = RepositoryBackend::localFolder((folder / "repo").string());
        credentials->setSecret(password, SecretKind::repositoryPassword, repository.id);
        const auto reference = resolver->reference(repository);
        driver->initializeRepository(reference);
        test::writeFile(folder / "source" / "random.bin",
                        test::pseudoRandomBytes(4 * 1024 * 1024, 11));
        for (int i = 0; i < 5; ++i) {
            test::writeFile(folder / "source" / "small" / std::to_string(i), std::to_string(i));
        }
        driver->backup(reference, {(folder / "source").string()}, {}, {"stowlark"}, std::nullopt,
                       false, false);
    }

    fs::path repositoryPath() const { return folder / "repo"; }

    // largestPack is the data pack holding the random file.
    fs::path largestPack() const {
        auto packs = test::filesUnder(repositoryPath() / "data");
        return *std::max_element(packs.begin(), packs.end(), [](const auto& a, const auto& b) {
            return fs::file_size(a) < fs::file_size(b);
        });
    }

    std::vector<LogEntry> logLines() const {
        return history->logEntries(std::nullopt, LogLevel::debug, 100);
    }

    static Policy dataPolicy(double percentage,
                             std::optional<std::int64_t> downloadLimit = std::nullopt) {
        return Policy{7, 30, percentage, true, downloadLimit};
    }

    test::TemporaryFolder folder;
    Repository repository;
    std::shared_ptr<InMemoryCredentialStore> credentials =
        std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<const RepositoryResolver> resolver =
        std::make_shared<RepositoryResolver>(credentials);
    std::shared_ptr<ResticDriver> driver =
        std::make_shared<ResticDriver>(test::resticExecutable, folder / "cache");
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(folder / "history.sqlite");
    std::shared_ptr<BackupQueue> queue = std::make_shared<BackupQueue>(2);
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    VerificationService service{driver,  resolver,
                                history, queue,
                                clock,   std::make_shared<StubNetworkState>(true, false, false)};
};

TEST_F(VerificationServiceResticTest, ASoundRepositoryPassesBothChecksWithoutALogLine) {
    const auto structure = service.runStructureCheck(repository);
    EXPECT_TRUE(structure.passed);
    EXPECT_EQ(structure.errorCount, 0);
    EXPECT_EQ(structure.brokenPacks, "");
    EXPECT_FALSE(structure.dataSubset.has_value());
    EXPECT_LE(structure.startedAt, structure.finishedAt);

    const auto data = service.runDataCheck(repository, dataPolicy(5));
    EXPECT_TRUE(data.passed);
    EXPECT_EQ(data.dataSubset, std::optional<std::string>("5%"));

    EXPECT_EQ(history->lastVerification(RunKind::structureCheck, repository.id)->id, structure.id);
    EXPECT_EQ(history->lastVerification(RunKind::dataCheck, repository.id)->id, data.id);
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(queue->activeCount(), 0);
}

// A desktop session runs with the user's locale; restic refuses "7,5%".
TEST_F(VerificationServiceResticTest, AFractionalShareIsAcceptedUnderAGermanLocale) {
    const test::GermanLocale german;
    if (!german.active()) {
        GTEST_SKIP() << "no German locale is installed";
    }
    const auto record = service.runDataCheck(repository, dataPolicy(7.5));
    EXPECT_TRUE(record.passed);
    EXPECT_EQ(record.dataSubset, std::optional<std::string>("7.5%"));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(VerificationServiceResticTest, AReadDataCheckNamesAPackWhoseBytesChanged) {
    const auto pack = largestPack();
    fs::permissions(pack, fs::perms::owner_write, fs::perm_options::add);
    {
        const int descriptor = ::open(pack.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::pwrite(descriptor, "damaged!", 8, 4096), 8);
        ::close(descriptor);
    }
    EXPECT_TRUE(service.runStructureCheck(repository).passed)
        << "the structure check reads no pack data";

    const auto record = service.runDataCheck(repository, dataPolicy(100));
    EXPECT_FALSE(record.passed);
    EXPECT_GE(record.errorCount, 1);
    EXPECT_EQ(record.brokenPacks, pack.filename().string());
    EXPECT_EQ(record.dataSubset, std::optional<std::string>("100%"));
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::error);
    EXPECT_EQ(lines[0].message,
              "Deep verification of “Local” failed: 1 stored data file is damaged (" +
                  pack.filename().string() + ").");
}

TEST_F(VerificationServiceResticTest, AStructureCheckFailsOnADeletedPack) {
    const auto pack = largestPack();
    fs::remove(pack);
    const auto record = service.runStructureCheck(repository);
    EXPECT_FALSE(record.passed);
    EXPECT_GE(record.errorCount, 1);
    EXPECT_EQ(record.brokenPacks, pack.filename().string());
}

TEST_F(VerificationServiceResticTest, AStructureCheckFailsOnADeletedIndex) {
    for (const auto& index : test::filesUnder(repositoryPath() / "index")) {
        fs::remove(index);
    }
    const auto record = service.runStructureCheck(repository);
    EXPECT_FALSE(record.passed);
    EXPECT_GE(record.errorCount, 1);
    // restic 0.14 finds the snapshot's trees missing ("repository contains errors") and
    // every pack unindexed, which no pack's damage explains.
    EXPECT_EQ(record.brokenPacks, "") << "no pack is damaged";
}

// Another instance of the application (its own queue and driver) holds the repository's
// lock with a slow data check, whose download limit is its own.
TEST_F(VerificationServiceResticTest, ALockOfAnotherProcessIsToldAsTheLock) {
    auto otherDriver = std::make_shared<ResticDriver>(test::resticExecutable, folder / "other");
    VerificationService other(otherDriver, resolver, history, std::make_shared<BackupQueue>(2),
                              clock, std::make_shared<StubNetworkState>(true, false, false));
    std::stop_source stopHolder;
    // Reading 4 MiB at 64 KiB/s holds the check's exclusive lock for about a minute.
    auto holder = std::async(std::launch::async, [&] {
        return other.runDataCheck(repository, dataPolicy(100, 64), stopHolder.get_token());
    });
    ASSERT_TRUE(test::waitForLockFile(repositoryPath()));
    EXPECT_FALSE(otherDriver->globalOptions().downloadLimitKiBps.has_value())
        << "the limit is the check's, not the shared driver's";

    const auto refused = service.runStructureCheck(repository);
    EXPECT_FALSE(refused.passed);
    EXPECT_EQ(refused.errorCount, 1);
    EXPECT_EQ(refused.brokenPacks, "") << "a lock is no damage";
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message.rfind("Integrity check of “Local” failed: repo_locked — ", 0), 0u)
        << lines[0].message;

    stopHolder.request_stop();
    ASSERT_EQ(
        holder.wait_for(std::chrono::duration<double>(ResticDriver::terminationGracePeriod) + 60s),
        std::future_status::ready);
    const auto stopped = holder.get();
    EXPECT_FALSE(stopped.passed);
    EXPECT_EQ(stopped.dataSubset, std::optional<std::string>("100%"));
}

} // namespace
} // namespace stowlark
