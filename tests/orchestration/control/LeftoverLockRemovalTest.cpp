/*
 * Tests that LeftoverLockRemoval::removeIfAbandoned runs restic's unlock only for a lock that
 * names this computer's exact host name and a process the liveness check reports gone, and that it
 * then writes one warning to the history. Each test writes a shell script as the restic executable
 * in a temporary folder. It builds the removal from a ResticDriver on that script, a HistoryStore
 * in the same folder, and a StaleLockDetector in which only process 42 is alive. It then checks
 * the result, whether the script's unlock branch wrote its argument file, and the history's log
 * entries.
 */
#include "orchestration/control/LeftoverLockRemoval.hpp"

#include "core/history/HistoryStore.hpp"
#include "core/model/Repository.hpp"
#include "core/model/StowlarkError.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

constexpr const char* thisComputer = "workstation";

// Builds a lock on "/backups" with user and lock ID left empty, so each case differs only in host,
// process and age.
LockInfo lock(std::optional<std::string> host, std::optional<std::int64_t> process,
              std::optional<double> age) {
    return LockInfo{.repository = "/backups",
                    .hostname = std::move(host),
                    .processID = process,
                    .user = std::nullopt,
                    .age = age,
                    .lockID = std::nullopt};
}

// A stand-in restic that records its calls and ends unlock with the status given: whether an
// unlock was asked for is what matters here, which real restic cannot be made to tell apart
// from another computer's lock.
class LeftoverLockRemovalTest : public ::testing::Test {
protected:
    // The script scans its arguments for the first `version` or `unlock`, so global options before
    // the subcommand are skipped. `version` prints a restic 0.14 banner and exits 0. `unlock`
    // writes every argument, one per line, to unlock.args and exits with unlockStatus. Anything
    // else exits 1.
    void writeRestic(int unlockStatus) const {
        test::writeFile(folder / "restic",
                        "#!/bin/sh\n"
                        "for a in \"$@\"; do\n"
                        "  case \"$a\" in\n"
                        "    version) echo 'restic 0.14.0 compiled with go1.19.8 on linux/amd64';"
                        " exit 0;;\n"
                        "    unlock) printf '%s\\n' \"$@\" > '" +
                            (folder / "unlock.args").string() + "'; exit " +
                            std::to_string(unlockStatus) +
                            ";;\n"
                            "  esac\n"
                            "done\n"
                            "exit 1\n");
        // owner_all sets the execute bit; without it the driver could not start the script.
        fs::permissions(folder / "restic", fs::perms::owner_all);
    }

    // The file stays between calls, so a test that calls remove again must delete it first.
    bool unlockRan() const { return fs::exists(folder / "unlock.args"); }

    // Each call builds a fresh removal with process 42 as the only live one and "verification" as
    // the category. The logged entry must carry that category and the repository's id and name. A
    // default stop token never requests a stop.
    bool remove(const StowlarkError& error, std::stop_token stop = {}) const {
        const LeftoverLockRemoval removal(
            std::make_shared<ResticDriver>(folder / "restic", folder / "cache"), history,
            StaleLockDetector(thisComputer, [](std::int64_t process) { return process == 42; }));
        Repository repository;
        repository.id = destination;
        repository.name = "Studio Disk";
        return removal.removeIfAbandoned(error, repository, {"/backups", "pw", {}}, "verification",
                                         stop);
    }

    // Reads back at most 10 history entries; an empty result means the removal logged nothing.
    std::vector<LogEntry> lines() const {
        return history->logEntries(std::nullopt, LogLevel::debug, 10);
    }

    // folder is declared before history, so it is constructed first and exists before the database
    // is opened in it.
    test::TemporaryFolder folder;
    RepositoryID destination = RepositoryID::random();
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(folder / "history.sqlite");
};

// Process 42 is alive, so the first case is a running holder. Process 7 is gone, so the other
// cases are kept only because of their host, a missing detail, or not being a lock error.
TEST_F(LeftoverLockRemovalTest, OnlyALockThisComputerAbandonedIsRemoved) {
    const struct {
        const char* label;
        StowlarkError error;
    } kept[] = {
        {"a run of this computer that still runs",
         StowlarkError::repositoryLocked(lock(thisComputer, 42, 10))},
        // restic's unlock compares host names exactly: this one would remove nothing.
        {"this computer's name with an ending a name service adds, its process gone",
         StowlarkError::repositoryLocked(lock(std::string(thisComputer) + ".local", 7, 10))},
        {"another computer's lock, however old",
         StowlarkError::repositoryLocked(lock("laptop", 7, 3 * 86400))},
        {"a lock that names no host", StowlarkError::repositoryLocked(lock(std::nullopt, 7, 10))},
        {"a lock that names no process",
         StowlarkError::repositoryLocked(lock(thisComputer, std::nullopt, 10))},
        {"no lock at all", StowlarkError::wrongPassword("/backups")},
    };
    // unlock would succeed here, so any false result comes from the judgment and not from a failed
    // unlock.
    writeRestic(0);
    for (const auto& c : kept) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(remove(c.error));
        EXPECT_FALSE(unlockRan());
        EXPECT_TRUE(lines().empty());
    }
}

// This computer's host with process 7, which the probe reports gone, is the one abandoned case.
TEST_F(LeftoverLockRemovalTest, AnAbandonedLockIsRemovedWithStaleLocksOnlyAndOneLine) {
    writeRestic(0);
    EXPECT_TRUE(remove(StowlarkError::repositoryLocked(lock(thisComputer, 7, 5))));
    ASSERT_TRUE(unlockRan());
    const std::string arguments = test::readFile(folder / "unlock.args");
    // restic's --remove-all would drop every lock, including live ones, rather than only stale
    // ones.
    EXPECT_EQ(arguments.find("--remove-all"), std::string::npos) << arguments;
    const auto logged = lines();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, LogLevel::warning);
    EXPECT_EQ(logged[0].category, "verification");
    EXPECT_EQ(logged[0].repositoryID, destination.description());
    EXPECT_EQ(logged[0].message,
              "Removed the lock that a stopped run of this computer (process 7) left on “Studio "
              "Disk”.");
}

// In the first half, unlock runs but exits 1: the result is false and nothing is logged.
TEST_F(LeftoverLockRemovalTest, AFailedUnlockOrAStopLeavesTheErrorAsItWas) {
    const auto abandoned = StowlarkError::repositoryLocked(lock(thisComputer, 7, 5));
    writeRestic(1);
    EXPECT_FALSE(remove(abandoned));
    EXPECT_TRUE(unlockRan());
    EXPECT_TRUE(lines().empty());

    // Deleting the argument file lets the second half tell whether unlock ran again.
    fs::remove(folder / "unlock.args");
    writeRestic(0);
    std::stop_source stop;
    // The stop is requested before the call, so the removal must give up before it starts unlock.
    stop.request_stop();
    EXPECT_FALSE(remove(abandoned, stop.get_token()));
    EXPECT_FALSE(unlockRan());
}

} // namespace
} // namespace stowlark
