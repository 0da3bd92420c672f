/*
 * Tests StaleLockRemoval against a real restic binary. Each case builds local repositories through
 * the fixture and plants locks in them, either with a slow check that is killed or left running,
 * or with a hand-written foreign lock. It then compares what the removal lists and removes with
 * the lock files left on disk and with the history log. The fixture gives the removal the same
 * driver, credential store and history that the tests inspect, so any repository made by
 * `destination` can be resolved and unlocked by the removal.
 */
#include "orchestration/control/StaleLockRemoval.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/model/Repository.hpp"
#include "core/model/StowlarkError.hpp"
#include "core/secrets/InMemoryCredentialStore.hpp"
#include "core/secrets/RepositoryResolver.hpp"
#include "core/system/Clock.hpp"
#include "core/system/Hostname.hpp"
#include "core/system/ProcessLiveness.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/support/ForeignLock.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/SlowCheck.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

// A repository must be initialized and backed up through `destination` before any lock is planted
// in it.
class StaleLockRemovalResticTest : public ::testing::Test {
protected:
    // Root for every path the fixture makes: the restic cache, the history database, the shared
    // source folder and one folder per repository.
    test::TemporaryFolder folder;
    // Shared by every resolver made here and inside the removal, so a password set in
    // `destination` is the one the removal reads.
    std::shared_ptr<InMemoryCredentialStore> credentials =
        std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<ResticDriver> driver =
        std::make_shared<ResticDriver>(test::resticExecutable, folder / "cache");
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(folder / "history.sqlite");
    // Built with this computer's hostname and `isProcessAlive`, the same inputs the second test
    // gives its detector, so both reach the same stale verdicts.
    StaleLockRemoval removal{driver,
                             std::make_shared<RepositoryResolver>(credentials, std::nullopt),
                             history,
                             std::make_shared<SystemClock>(),
                             Hostname::current(),
                             isProcessAlive};

    // destination is a backed-up local repository of its own.
    Repository destination(const std::string& name) {
        Repository repository;
        // A fresh id for each call keeps the passwords of the destinations in one test apart in
        // the credential store.
        repository.id = RepositoryID::random();
        repository.name = name;
        repository.backend = RepositoryBackend::localFolder((folder / name).string());
        // The password must be stored under the id before `reference` is resolved, since the
        // reference is built from it.
        credentials->setSecret("fixture password", SecretKind::repositoryPassword, repository.id);
        const auto reference = RepositoryResolver(credentials, std::nullopt).reference(repository);
        driver->initializeRepository(reference);
        // Every call overwrites the same 4 MiB file (seed 7) in the shared source folder, so each
        // destination backs up identical data.
        test::writeFile(folder / "source" / "random.bin",
                        test::pseudoRandomBytes(4 * 1024 * 1024, 7));
        driver->backup(reference, {(folder / "source").string()}, {}, {}, std::nullopt, false,
                       false);
        return repository;
    }

    // Resolves afresh from the shared credentials each time, so it reflects whatever secrets the
    // test has set.
    ResticRepositoryReference reference(const Repository& repository) const {
        return RepositoryResolver(credentials, std::nullopt).reference(repository);
    }
};

// Of two destinations, one holds the lock of a check that was killed and one the lock of a
// check still running. Removal takes away the first, which restic counts stale, and leaves
// the second, whose process renews it, saying which is which.
TEST_F(StaleLockRemovalResticTest, RemovesALeftLockAndLeavesTheLockOfARunningProcess) {
    const auto left = destination("left");
    const auto running = destination("running");
    // `locked()` is asserted before the process id is read, so the lock on disk belongs to this
    // check.
    test::SlowCheck killed(*driver, reference(left), folder / "left");
    ASSERT_TRUE(killed.locked());
    const auto killedProcess = killed.processID();
    // Killing the check leaves its lock file behind with nobody renewing it.
    killed.kill();
    test::SlowCheck going(*driver, reference(running), folder / "running");
    ASSERT_TRUE(going.locked());

    // `locks` only reads: the lock is still there for `removeStale` afterwards.
    const auto before = removal.locks(left);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].hostname, Hostname::current());
    EXPECT_EQ(before[0].processID, killedProcess);
    EXPECT_TRUE(before[0].stale);

    const auto removed = removal.removeStale(left);
    // The removed entries must equal the ones listed just before, field for field.
    EXPECT_EQ(removed.removed, before);
    EXPECT_TRUE(removed.remaining.empty());
    EXPECT_TRUE(test::lockFiles(folder / "left").empty());

    const auto kept = removal.removeStale(running);
    EXPECT_TRUE(kept.removed.empty());
    ASSERT_EQ(kept.remaining.size(), 1u);
    EXPECT_FALSE(kept.remaining[0].stale);
    EXPECT_EQ(kept.remaining[0].processID, going.processID());
    EXPECT_EQ(test::lockFiles(folder / "running").size(), 1u);

    // Exactly one log line is expected, because the pass over `running` removed nothing and so
    // logged nothing.
    const auto lines = history->logEntries(std::nullopt, LogLevel::debug, 10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message,
              "Removed the lock that “" + Hostname::current() + "” left on “left”.");
    EXPECT_EQ(lines[0].repositoryID, left.id.description());
}

// A lock written under another spelling of this computer's name is another computer's to
// restic, whose unlock compares the names exactly: it is offered for removal, by the driver's
// verdict on a refused backup, by the detector and by the removal's own reading, only where
// restic's unlock then removes it. Its process is one that cannot exist.
TEST_F(StaleLockRemovalResticTest, OffersOnlyTheLocksResticsUnlockRemoves) {
    using namespace std::chrono_literals;
    const auto here = Hostname::current();
    // Upper-casing each byte gives a second spelling of the same name, which restic compares as a
    // different host.
    auto capitals = here;
    std::transform(capitals.begin(), capitals.end(), capitals.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    struct Case {
        std::string name;
        std::string host;
        std::chrono::seconds age;
        bool removed;
    };
    // Only the exact hostname, or a lock old enough, counts as removable: the two-hour-old
    // `.local` lock is expected to go although its host differs, while the fresh one is kept.
    std::vector<Case> cases = {
        {"this computer", here, 0s, true},
        {"its name with .local", here + ".local", 0s, false},
        {"its name with .local, two hours old", here + ".local", 2h, true},
        {"another computer", "other-box", 0s, false},
    };
    // The capitals case is added only when upper-casing actually changes the name; otherwise it
    // would repeat the first case.
    if (capitals != here) {
        cases.push_back({"its name in capitals", capitals, 0s, false});
    }
    // The largest 32-bit signed value, used as the process of every planted lock.
    constexpr std::int64_t endedProcess = 2147483647;
    const auto repository = destination("locked");
    const auto repositoryFolder = folder / "locked";
    // Judges the refused backup's lock with the same hostname and liveness check as the removal,
    // so the three verdicts can be compared.
    const StaleLockDetector detector(here, isProcessAlive);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ForeignLock{c.host, endedProcess, std::chrono::system_clock::now() - c.age, true}
            .writeInto(repositoryFolder, "fixture password");

        // The stale flag the removal reports must already match whether the lock will be removed.
        const auto listed = removal.locks(repository);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].stale, c.removed);
        // The planted lock must make the backup fail; reaching the next line means it ran.
        try {
            driver->backup(reference(repository), {(folder / "source").string()}, {}, {},
                           std::nullopt, false, false);
            ADD_FAILURE() << "the backup was not refused";
        } catch (const StowlarkError& error) {
            const auto* locked = error.getIf<StowlarkError::RepositoryLocked>();
            ASSERT_NE(locked, nullptr) << error.what();
            EXPECT_EQ(locked->info.hostname, c.host);
            // The card offers removal for a refusal that trying again cannot mend.
            EXPECT_EQ(!error.isTransient(), c.removed) << error.what();
            EXPECT_EQ(detector.assess(locked->info).mayOfferUnlock(), c.removed);
        }

        const auto outcome = removal.removeStale(repository);
        EXPECT_EQ(test::lockFiles(repositoryFolder).empty(), c.removed);
        EXPECT_EQ(outcome.removed.size(), c.removed ? 1u : 0u);
        EXPECT_EQ(outcome.remaining.size(), c.removed ? 0u : 1u);
        // Clears any lock the removal kept, so the next case starts with exactly one lock.
        for (const auto& left : test::lockFiles(repositoryFolder)) {
            fs::remove(left);
        }
    }
}

} // namespace
} // namespace stowlark
