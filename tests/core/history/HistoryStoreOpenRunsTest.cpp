#include "core/history/HistoryStore.hpp"

#include "core/model/Uuid.hpp"
#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace stowlark {
namespace {

using namespace std::chrono;
using test::HistoryBuilder;

const Date base = dateFromUnixSeconds(1'700'000'000);

OpenRunRecord openRun(const RepositoryID& repository, RunKind kind, Date startedAt,
                      std::int64_t processID = ::getpid()) {
    auto process = ProcessIdentity::current();
    process.processID = processID;
    return {Uuid::random().uuidString(),
            repository.description(),
            kind == RunKind::backup ? std::optional(SourceSetID::random().description())
                                    : std::nullopt,
            kind,
            startedAt,
            process};
}

std::set<std::string> openIDs(const HistoryStore& store) {
    std::set<std::string> ids;
    for (const auto& run : store.openRuns()) {
        ids.insert(run.id);
    }
    return ids;
}

class HistoryStoreOpenRunsTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    std::filesystem::path path = folder / "history.sqlite";
    HistoryStore store{path};
    RepositoryID repository = RepositoryID::random();
};

// Whichever record a run ends with (a backup's run, a check, a drill), written with the open
// run's id, it takes the open run's place; a run that ended without one is closed by its id.
TEST_F(HistoryStoreOpenRunsTest, ARunsOwnRecordTakesThePlaceOfItsOpenRun) {
    const auto backup = openRun(repository, RunKind::backup, base + 3s);
    const auto check = openRun(repository, RunKind::structureCheck, base + 1s);
    const auto drill = openRun(repository, RunKind::restoreDrill, base + 2s);
    const auto withdrawn = openRun(repository, RunKind::dataCheck, base);
    for (const auto& run : {backup, check, drill, withdrawn}) {
        store.recordOpen(run);
    }
    EXPECT_EQ(store.openRuns(), (std::vector{withdrawn, check, drill, backup}));
    EXPECT_THROW(store.recordOpen(backup), HistoryDatabaseError);

    auto run = HistoryBuilder::run(repository, RunKind::backup, RunOutcome::succeeded, base, base);
    run.id = backup.id;
    store.record(run);
    auto verification = HistoryBuilder::check(repository, RunKind::structureCheck, base);
    verification.id = check.id;
    store.record(verification);
    auto drilled = HistoryBuilder::drill(repository, base);
    drilled.id = drill.id;
    store.record(drilled);
    // A log line is no run's record, whatever its id.
    auto line = HistoryBuilder::logEntry(LogLevel::info, base);
    line.id = withdrawn.id;
    store.record(line);
    EXPECT_EQ(openIDs(store), std::set{withdrawn.id});

    store.forgetOpenRun(withdrawn.id);
    store.forgetOpenRun("never opened");
    EXPECT_TRUE(store.openRuns().empty());
    EXPECT_EQ(store.totalRunCount(), 1);
}

// At the next start, the runs whose process has ended are on record as interrupted, dated at
// their start, once; those whose process still runs stay open.
TEST_F(HistoryStoreOpenRunsTest, OpenRunsOfEndedProcessesBecomeInterruptedRunsOnce) {
    const auto endedBackup = openRun(repository, RunKind::backup, base, 101);
    const auto endedCheck = openRun(repository, RunKind::dataCheck, base + 1min, 102);
    const auto running = openRun(repository, RunKind::backup, base + 2min, 103);
    for (const auto& run : {running, endedCheck, endedBackup}) {
        store.recordOpen(run);
    }
    const auto hasEnded = [](const ProcessIdentity& process) { return process.processID != 103; };

    const auto closed = store.closeInterruptedRuns(hasEnded);
    ASSERT_EQ(closed.size(), 2U);
    for (const auto& [record, open] :
         {std::pair{closed[0], endedBackup}, {closed[1], endedCheck}}) {
        SCOPED_TRACE(rawValue(open.kind));
        EXPECT_EQ(record.id, open.id);
        EXPECT_EQ(record.repositoryID, open.repositoryID);
        EXPECT_EQ(record.sourceSetID, open.sourceSetID);
        EXPECT_EQ(record.kind, open.kind);
        EXPECT_EQ(record.outcome, RunOutcome::interrupted);
        EXPECT_EQ(record.startedAt, open.startedAt);
        EXPECT_EQ(record.finishedAt, open.startedAt);
        EXPECT_EQ(record.errorCode, std::nullopt);
        EXPECT_EQ(store.lastRun(open.kind, repository), record);
    }
    EXPECT_EQ(openIDs(store), std::set{running.id});
    EXPECT_TRUE(store.closeInterruptedRuns(hasEnded).empty());
    EXPECT_EQ(store.totalRunCount(), 2);
}

// A process that opened a run and was killed leaves it open; the next start finds the process
// gone and records the run as interrupted, while a run of a process that still runs (this one)
// stays open.
TEST_F(HistoryStoreOpenRunsTest, ARunOfAKilledProcessIsInterruptedAtTheNextStart) {
    const auto killedRun = openRun(repository, RunKind::backup, base);
    int opened[2];
    ASSERT_EQ(::pipe2(opened, O_CLOEXEC), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        try {
            HistoryStore own(path);
            auto run = killedRun;
            run.process = ProcessIdentity::current();
            own.recordOpen(run);
            if (::write(opened[1], "o", 1) == 1) {
                ::pause();
            }
        } catch (...) {
        }
        ::_exit(1);
    }
    ASSERT_GT(writer, 0);
    ::close(opened[1]);
    char done = 0;
    ASSERT_EQ(::read(opened[0], &done, 1), 1);
    ::close(opened[0]);
    const auto ownRun = openRun(repository, RunKind::backup, base + 1s);
    store.recordOpen(ownRun);

    EXPECT_TRUE(HistoryStore(path).closeInterruptedRuns().empty());
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);

    const auto closed = HistoryStore(path).closeInterruptedRuns();
    ASSERT_EQ(closed.size(), 1U);
    EXPECT_EQ(closed.front().id, killedRun.id);
    EXPECT_EQ(closed.front().outcome, RunOutcome::interrupted);
    EXPECT_EQ(openIDs(store), std::set{ownRun.id});
}

// An interrupted backup is neither a success nor a failure: failures on both sides of it are
// one row of failures, and the newest failure is the one that ended.
TEST_F(HistoryStoreOpenRunsTest, AnInterruptedBackupIsNeitherAFailureNorASuccess) {
    const auto at = [](int minute) { return base + minutes(minute); };
    const auto backup = [&](RunOutcome outcome, int minute) {
        const auto run =
            HistoryBuilder::run(repository, RunKind::backup, outcome, at(minute), at(minute) + 1s);
        store.record(run);
        return run;
    };
    const auto succeeded = backup(RunOutcome::succeeded, 0);
    backup(RunOutcome::failed, 1);
    backup(RunOutcome::interrupted, 2);
    const auto lastFailure = backup(RunOutcome::failed, 3);
    const auto interrupted = backup(RunOutcome::interrupted, 4);

    EXPECT_EQ(store.consecutiveFailureCount(repository), 2);
    EXPECT_EQ(store.lastSuccessfulBackup(repository), succeeded);
    EXPECT_EQ(store.lastEndedRun(RunKind::backup, repository), lastFailure);
    EXPECT_EQ(store.lastRun(RunKind::backup, repository), interrupted);

    backup(RunOutcome::succeeded, 5);
    backup(RunOutcome::interrupted, 6);
    EXPECT_EQ(store.consecutiveFailureCount(repository), 0);
}

// A destination's open runs follow its identifier as its records do.
TEST_F(HistoryStoreOpenRunsTest, ReassignMovesOpenRunsSinceTheStart) {
    const auto older = openRun(repository, RunKind::backup, base - 1h);
    const auto newer = openRun(repository, RunKind::backup, base);
    store.recordOpen(older);
    store.recordOpen(newer);
    const auto mended = RepositoryID::random();
    EXPECT_EQ(store.reassign(repository, mended, base), 1);
    const auto open = store.openRuns();
    ASSERT_EQ(open.size(), 2U);
    EXPECT_EQ(open[0].repositoryID, repository.description());
    EXPECT_EQ(open[1].repositoryID, mended.description());
}

} // namespace
} // namespace stowlark
