#include "orchestration/control/StaleLockDetector.hpp"

#include "engine/output/ErrorMapper.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {
namespace {

using Assessment = StaleLockDetector::Assessment;

const std::string repository = "/backups/photos";
// The ages restic printed for a lock written 2 hours 5 minutes ahead of its clock.
constexpr double aheadAge014 = -7487.10530029;
constexpr double aheadAge018 = -7490.714035866;

// lockFrom reads the lock details the way a failed backup reports them: restic's standard
// error, mapped onto the error type.
LockInfo lockFrom(const std::string& fixture) {
    const auto error =
        ErrorMapper::map(repository, 1, std::nullopt, test::readFile(test::fixturePath(fixture)),
                         1.0, false, false, {});
    if (!error || !error->is<StowlarkError::RepositoryLocked>()) {
        ADD_FAILURE() << fixture << " is not read as a locked repository";
        return {};
    }
    return error->getIf<StowlarkError::RepositoryLocked>()->info;
}

// Probe stands in for the liveness check and remembers what it was asked.
struct Probe {
    bool alive = true;
    std::vector<std::int64_t> asked;

    StaleLockDetector::ProcessProbe function() {
        return [this](std::int64_t processID) {
            asked.push_back(processID);
            return alive;
        };
    }
};

// The lock fixtures are restic 0.14's own words, captured on the host "vm":
// - locked-exclusively: a backup refused while `restic check` (PID 25366) held its exclusive
//   lock; the same lock, listed with `restic list locks` and read with `restic cat lock`, is
//   cat-lock.stdout. The check was stopped with SIGSTOP, later killed with SIGKILL; restic
//   prints the same words once the holder is gone, so whether it lives is the probe's answer.
// - locked-by-other-host: the same, with the check run under the host name
//   "Backup-Server.local" (a UTS namespace of its own).
// - locked, locked-minute: `restic forget` refused while a backup (PID 10793) ran.
TEST(StaleLockDetectorTest, JudgesTheLocksResticReports) {
    struct Case {
        std::string name;
        std::string fixture;
        std::string localHostname;
        bool alive;
        std::optional<double> ageOverride; // the same lock seen later
        Assessment expected;
        std::string explanation;
        std::size_t probes;
    };
    const std::string leftover =
        " stopped without cleaning up. Nothing is using this destination now, so it is safe to "
        "remove the leftover lock.";
    const std::string interrupted =
        " ago and has not finished. That usually means a backup was interrupted. Check that no "
        "backup is running there before removing the lock.";
    const std::string waits = ". Stowlark will wait for it to finish.";
    const std::vector<Case> cases = {
        {"this computer's check, still running", "restic-0.14/locked-exclusively.stderr", "vm",
         true, std::nullopt, Assessment::probablyActive("vm", 1.857156557),
         "\u201Cvm\u201D is backing up to this destination right now (started 1 minute ago)" +
             waits,
         1},
        {"this computer's check, killed", "restic-0.14/locked-exclusively.stderr", "vm", false,
         std::nullopt, Assessment::abandonedByThisMac(25366),
         "A previous backup on this computer (process 25366)" + leftover, 1},
        {"killed, three hours later", "restic-0.14/locked-exclusively.stderr", "vm", false, 10800,
         Assessment::abandonedByThisMac(25366),
         "A previous backup on this computer (process 25366)" + leftover, 1},
        {"still running three hours later", "restic-0.14/locked-exclusively.stderr", "vm", true,
         10800, Assessment::likelyStale(10800, "vm"),
         "\u201Cvm\u201D locked this destination 3 hours" + interrupted, 1},
        {"another host", "restic-0.14/locked-by-other-host.stderr", "vm", false, std::nullopt,
         Assessment::probablyActive("Backup-Server.local", 2.178977645),
         "\u201C"
         "Backup-Server.local\u201D is backing up to this destination right now "
         "(started 1 minute ago)" +
             waits,
         0},
        // restic's own rule: unrenewed for over 30 minutes.
        {"another host, exactly half an hour", "restic-0.14/locked-by-other-host.stderr", "vm",
         true, 1800, Assessment::probablyActive("Backup-Server.local", 1800),
         "\u201C"
         "Backup-Server.local\u201D is backing up to this destination right now "
         "(started 30 minutes ago)" +
             waits,
         0},
        {"another host, a second past half an hour", "restic-0.14/locked-by-other-host.stderr",
         "vm", true, 1801, Assessment::likelyStale(1801, "Backup-Server.local"),
         "\u201C"
         "Backup-Server.local\u201D locked this destination 30 minutes" +
             interrupted,
         0},
        // A lock dated ahead of this computer's clock is never stale by its age.
        {"another host whose clock runs ahead", "restic-0.14/locked-ahead.stderr", "vm", true,
         std::nullopt, Assessment::probablyActive("shell-box", aheadAge014),
         "\u201Cshell-box\u201D is backing up to this destination right now (its lock is dated "
         "2 hours ahead of this computer's clock)" +
             waits,
         0},
        {"ahead, in restic 0.18's words", "restic-0.18/locked-ahead.stderr", "vm", true,
         std::nullopt, Assessment::probablyActive("shell-box", aheadAge018),
         "\u201Cshell-box\u201D is backing up to this destination right now (its lock is dated "
         "2 hours ahead of this computer's clock)" +
             waits,
         0},
        // restic's unlock compares host names exactly, so a lock of "Backup-Server.local" is
        // another computer's on "backup-server", and its process is not asked after.
        {"a host whose name differs only in case and ending",
         "restic-0.14/locked-by-other-host.stderr", "backup-server", false, std::nullopt,
         Assessment::probablyActive("Backup-Server.local", 2.178977645),
         "\u201C"
         "Backup-Server.local\u201D is backing up to this destination right now "
         "(started 1 minute ago)" +
             waits,
         0},
        {"this computer by its exact name", "restic-0.14/locked-by-other-host.stderr",
         "Backup-Server.local", false, std::nullopt, Assessment::abandonedByThisMac(26041),
         "A previous backup on this computer (process 26041)" + leftover, 1},
        {"a running backup holds the lock", "restic-0.14/locked.stderr", "vm", true, std::nullopt,
         Assessment::probablyActive("vm", 3.301186597),
         "\u201Cvm\u201D is backing up to this destination right now (started 1 minute ago)" +
             waits,
         1},
        {"a minute later", "restic-0.14/locked-minute.stderr", "vm", true, std::nullopt,
         Assessment::probablyActive("vm", 65.769475356),
         "\u201Cvm\u201D is backing up to this destination right now (started 1 minute ago)" +
             waits,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LockInfo lock = lockFrom(c.fixture);
        if (c.ageOverride) {
            lock.age = c.ageOverride;
        }
        Probe probe{c.alive, {}};
        const StaleLockDetector detector(c.localHostname, probe.function());
        const auto assessment = detector.assess(lock);
        EXPECT_EQ(assessment, c.expected);
        EXPECT_EQ(StaleLockDetector::explanation(assessment), c.explanation);
        EXPECT_EQ(probe.asked.size(), c.probes);
        if (!probe.asked.empty()) {
            EXPECT_EQ(probe.asked.front(), lock.processID);
        }
    }
}

TEST(StaleLockDetectorTest, TheStderrNamesTheHolderTheLockFileRecords) {
    const auto lock = lockFrom("restic-0.14/locked-exclusively.stderr");
    const auto stored =
        nlohmann::json::parse(test::readFile(test::fixturePath("restic-0.14/cat-lock.stdout")));
    EXPECT_EQ(lock.hostname, stored.at("hostname").get<std::string>());
    EXPECT_EQ(lock.processID, stored.at("pid").get<std::int64_t>());
    EXPECT_TRUE(stored.at("exclusive").get<bool>());
}

TEST(StaleLockDetectorTest, MissingDetailsLeadToTheCautiousVerdict) {
    struct Case {
        std::string name;
        LockInfo lock;
        Assessment expected;
        std::string explanation;
    };
    const std::vector<Case> cases = {
        {"same host, no process, no age",
         LockInfo{repository, "vm", std::nullopt, "root", std::nullopt, std::nullopt},
         Assessment::probablyActive("vm", std::nullopt),
         "\u201Cvm\u201D is backing up to this destination right now. Stowlark will wait for it "
         "to finish."},
        {"no host, three hours old",
         LockInfo{repository, std::nullopt, 4711, std::nullopt, 10800, std::nullopt},
         Assessment::likelyStale(10800, std::nullopt),
         "another computer locked this destination 3 hours ago and has not finished. That "
         "usually means a backup was interrupted. Check that no backup is running there before "
         "removing the lock."},
        {"nothing known", LockInfo{repository, {}, {}, {}, {}, {}},
         Assessment::probablyActive(std::nullopt, std::nullopt),
         "another computer is backing up to this destination right now. Stowlark will wait for "
         "it to finish."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Probe probe{false, {}};
        const StaleLockDetector detector("vm", probe.function());
        const auto assessment = detector.assess(c.lock);
        EXPECT_EQ(assessment, c.expected);
        EXPECT_EQ(StaleLockDetector::explanation(assessment), c.explanation);
        EXPECT_TRUE(probe.asked.empty());
    }
}

// A lock is this computer's only under exactly its host name, as restic's unlock judges it:
// whatever the lock's process, restic removes a lock of another spelling of the name only once
// it is old.
TEST(StaleLockDetectorTest, HostNamesMatchOnlyExactly) {
    struct Case {
        std::string lockHost;
        std::string localHostname;
        bool abandoned;
    };
    const std::vector<Case> cases = {
        {"mymac", "mymac", true},        {"MyMac.local", "MyMac.local", true},
        {"MyMac.local", "mymac", false}, {"mymac.local", "mymac", false},
        {"mymac.lan", "mymac", false},   {"MYMAC", "mymac", false},
        {"mymac", "mymac.home", false},  {"othermac", "mymac", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lockHost + " on " + c.localHostname);
        Probe probe{false, {}};
        const StaleLockDetector detector(c.localHostname, probe.function());
        const auto assessment =
            detector.assess(LockInfo{repository, c.lockHost, 4711, "root", 60, std::nullopt});
        EXPECT_EQ(assessment.is<Assessment::AbandonedByThisMac>(), c.abandoned);
        EXPECT_EQ(assessment.mayOfferUnlock(), c.abandoned);
        EXPECT_EQ(probe.asked.size(), c.abandoned ? 1u : 0u);
    }
}

TEST(StaleLockDetectorTest, AgesAreWrittenInWholeUnits) {
    struct Case {
        double seconds;
        std::string words;
    };
    const std::vector<Case> cases = {
        {0, "1 minute"},
        {59, "1 minute"},
        {119, "1 minute"},
        {120, "2 minutes"},
        {3599, "59 minutes"},
        {3600, "1 hour"},
        {7199, "1 hour"},
        {7200, "2 hours"},
        {48 * 3600 - 1, "47 hours"},
        {48 * 3600, "2 days"},
        {-30, "1 minute"},
        {std::nan(""), "1 minute"},
        // Beyond what a lock's age can be, the count is bounded instead of overflowing.
        {1e300, "370370370 days"},
        {std::numeric_limits<double>::infinity(), "370370370 days"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(StaleLockDetector::explanation(Assessment::probablyActive("vm", c.seconds)),
                  "\u201Cvm\u201D is backing up to this destination right now (started " + c.words +
                      " ago). Stowlark will wait for it to finish.");
    }
}

TEST(StaleLockDetectorTest, AnAbandonedLockWithoutAProcessIsExplainedWithoutOne) {
    EXPECT_EQ(StaleLockDetector::explanation(Assessment::abandonedByThisMac(std::nullopt)),
              "A previous backup on this computer stopped without cleaning up. Nothing is using "
              "this destination now, so it is safe to remove the leftover lock.");
}

TEST(StaleLockDetectorTest, UnlockIsOfferedExceptWhileProbablyActive) {
    EXPECT_TRUE(Assessment::abandonedByThisMac(4711).mayOfferUnlock());
    EXPECT_TRUE(Assessment::likelyStale(7201, "vm").mayOfferUnlock());
    EXPECT_FALSE(Assessment::probablyActive("vm", 60).mayOfferUnlock());
}

} // namespace
} // namespace stowlark
