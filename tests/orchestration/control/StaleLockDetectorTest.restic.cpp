/*
 * Runs real restic against a fresh repository to check StaleLockDetector with the system host name
 * and isProcessAlive. A throttled `restic check` holds an exclusive lock while a second driver's
 * backup is refused, and the lock details from that refusal are judged probably active. The check
 * is then killed with SIGKILL, another backup is refused by the lock left behind, and that lock is
 * judged abandoned by this computer. The steps must run in this order: lock file first, then
 * process ID, then the kill, then the join.
 */
#include "orchestration/control/StaleLockDetector.hpp"

#include "core/system/Atomic.hpp"
#include "core/system/Hostname.hpp"
#include "core/system/ProcessLiveness.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/support/ResticTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <thread>

namespace stowlark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Assessment = StaleLockDetector::Assessment;

// backUpAgainstTheLock is the lock details of a backup that restic refuses.
LockInfo backUpAgainstTheLock(ResticDriver& driver, const ResticRepositoryReference& repository,
                              const fs::path& source) {
    // Only a RepositoryLocked refusal returns lock details. Any other error, or a backup that
    // succeeds, records a failure and returns an empty LockInfo.
    try {
        driver.backup(repository, {source.string()}, {}, {}, std::nullopt, false, false);
    } catch (const StowlarkError& error) {
        if (const auto* locked = error.getIf<StowlarkError::RepositoryLocked>()) {
            return locked->info;
        }
        ADD_FAILURE() << error.code() << ": " << error.what();
        return {};
    }
    ADD_FAILURE() << "the backup was not refused";
    return {};
}

// A backup refused by a slow `restic check` of this computer, judged with the system's own
// host name and liveness probe: probably active while the check runs, abandoned once it has
// been killed and left its exclusive lock behind.
TEST(StaleLockDetectorResticTest, AKilledHolderOfThisComputerLeavesAnAbandonedLock) {
    test::TemporaryFolder folder;
    const ResticRepositoryReference repository{(folder / "repo").string(), "fixture password", {}};
    ResticDriver driver(test::resticExecutable, folder / "cache");
    driver.initializeRepository(repository);
    const auto source = folder / "source";
    // Writes 4 MiB of seeded pseudo-random data and backs it up, so the check has enough data to
    // read slowly.
    test::writeFile(source / "random.bin", test::pseudoRandomBytes(4 * 1024 * 1024, 7));
    driver.backup(repository, {source.string()}, {}, {}, std::nullopt, false, false);

    // Reading all data at 64 KiB/s holds the check's exclusive lock for about a minute.
    Atomic<std::shared_ptr<ResticProcess>> holder;
    ResticDriver::RunParameters parameters;
    parameters.repository = repository;
    parameters.globalOptions = driver.globalOptions();
    parameters.globalOptions->downloadLimitKiBps = 64;
    // onProcess runs on the check's thread, so the process handle is stored under the Atomic's
    // lock.
    parameters.onProcess = [&](const std::shared_ptr<ResticProcess>& started) {
        holder.withLock([&](auto& held) { held = started; });
    };
    std::jthread slowCheck(
        [&] { driver.run(ResticCommand::check(std::nullopt, true), parameters); });
    // Once the lock file exists, the check has started and the handle is stored, so the
    // dereference below has a process to read.
    ASSERT_TRUE(test::waitForLockFile(folder / "repo"));
    const auto processID = holder.withLock([](auto& held) { return held->processIdentifier(); });
    ASSERT_TRUE(processID.has_value());

    const StaleLockDetector detector(Hostname::current(), isProcessAlive);
    // A second driver with its own cache gets the refusal while the first driver's run is still in
    // progress.
    ResticDriver other(test::resticExecutable, folder / "other-cache");
    const auto whileRunning = backUpAgainstTheLock(other, repository, source);
    EXPECT_EQ(whileRunning.processID, *processID);
    const auto active = detector.assess(whileRunning);
    ASSERT_TRUE(active.is<Assessment::ProbablyActive>()) << StaleLockDetector::explanation(active);
    EXPECT_EQ(active.get_if<Assessment::ProbablyActive>()->host, Hostname::current());
    EXPECT_FALSE(active.mayOfferUnlock());

    ::kill(*processID, SIGKILL);
    // Joining waits for run to return, so the killed process has ended before the second
    // assessment.
    slowCheck.join();
    const auto afterwards = detector.assess(backUpAgainstTheLock(other, repository, source));
    EXPECT_EQ(afterwards, Assessment::abandonedByThisMac(*processID));
    EXPECT_TRUE(afterwards.mayOfferUnlock());
    EXPECT_NE(StaleLockDetector::explanation(afterwards)
                  .find("(process " + std::to_string(*processID) + ")"),
              std::string::npos);
}

} // namespace
} // namespace stowlark
