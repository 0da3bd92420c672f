/*
 * Tests BackupEngine through EngineWorld, with a fresh world for every case. The tests cover a run
 * withdrawn from the queue while waiting its turn, failures that end a run after one attempt, and
 * a history database whose inserts are refused by triggers. Each case checks the returned report
 * and what reached the history, and that the destination's turn in the queue is free afterwards.
 */
#include "orchestration/backup/BackupEngine.hpp"

#include "tests/orchestration/backup/BackupEngineFixture.hpp"
#include "tests/support/SnapshotTestSupport.hpp"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace stowlark {
namespace {

using test::EngineWorld;

// A run stopped while it waits for its turn, by cancel or by its caller, leaves the queue at
// once and is recorded as canceled without an attempt; the run that holds the turn goes on.
TEST(BackupEngineTest, AStopWhileWaitingWithdrawsTheRunAndRecordsItAsCanceled) {
    // The same checks run once for a stop through cancel and once through the caller's stop token.
    for (const bool byCaller : {false, true}) {
        SCOPED_TRACE(byCaller ? "stopped by the caller" : "stopped by cancel");
        EngineWorld world;
        const auto repository = world.destination(world.folder / "repo");
        // holder takes the destination's turn first, so the backup below can only wait in the
        // queue.
        BackupQueue::Turn holder(*world.queue, repository.id, "integrity check");

        std::stop_source caller;
        std::optional<BackupRunReport> report;
        // backUp blocks while queued, so it runs on its own thread; the source path is never
        // reached.
        std::jthread run([&] {
            report = world.engine().backUp(EngineWorld::sourceSet({"/nonexistent"}), repository,
                                           true, {}, caller.get_token());
        });
        // Stopping before the run is queued would test nothing, so the test waits until it appears
        // there.
        ASSERT_TRUE(test::waitUntil([&] { return world.queue->queued().size() == 1; }));
        // A cancel for an unrelated destination must leave the waiting run queued.
        world.engine().cancel(RepositoryID::random());
        EXPECT_EQ(world.queue->queued().size(), 1u) << "another destination's stop reached it";

        if (byCaller) {
            caller.request_stop();
        } else {
            world.engine().cancel(repository.id);
        }
        run.join();
        ASSERT_TRUE(report);
        EXPECT_EQ(report->outcome, RunOutcome::canceled);
        EXPECT_EQ(report->error, StowlarkError::canceled());
        // The run never got its turn, so no attempt is counted.
        EXPECT_EQ(report->attempts, 0);
        EXPECT_FALSE(report->usedSnapshot);
        EXPECT_EQ(report->consistencyWarning, std::nullopt);
        EXPECT_TRUE(world.queue->queued().empty());
        // The one active turn is still the holder's.
        EXPECT_EQ(world.queue->activeCount(), 1);

        const auto record = world.onlyRun(repository.id);
        EXPECT_EQ(record.outcome, RunOutcome::canceled);
        EXPECT_EQ(record.attemptCount, 0);
        EXPECT_EQ(record.fileCount(), 0);
        EXPECT_EQ(world.lines(repository.id),
                  std::vector<std::string>{"Backup of “Test destination” was stopped."});
        // Once the holder is released the destination is free, so the withdrawn run did not take
        // the turn.
        holder.release();
        EXPECT_FALSE(world.queue->isBusy(repository.id));
    }
}

// Failures that no retry cures end the run after its first attempt, without a warning line;
// the destination's turn is given back.
TEST(BackupEngineTest, APermanentFailureEndsTheRunAfterOneAttempt) {
    // expected tests the error's kind. snapshotsMade is how many snapshots the stub backend should
    // see created: none when the password is missing, one when restic itself cannot be run.
    struct Case {
        const char* label;
        bool storePassword;
        std::filesystem::path restic;
        std::function<bool(const StowlarkError&)> expected;
        long snapshotsMade;
    };
    const std::vector<Case> cases{
        {"no stored password", false, test::resticExecutable,
         [](const StowlarkError& error) { return error.is<StowlarkError::PasswordMissing>(); }, 0},
        {"restic cannot be run", true, "/nonexistent/restic",
         [](const StowlarkError& error) { return error.is<StowlarkError::ResticUnavailable>(); },
         1},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.label);
        auto backend = std::make_shared<test::StubSnapshotBackend>();
        EngineWorld world(backend, RetryPolicy::standard(), example.restic);
        auto repository = world.destination(world.folder / "repo");
        if (!example.storePassword) {
            // destination stored a password; removing it makes the run fail for lack of one.
            world.credentials->deleteSecret(SecretKind::repositoryPassword, repository.id);
        }
        const auto report =
            world.engine().backUp(EngineWorld::sourceSet({"/nonexistent"}), repository, true);
        EXPECT_EQ(report.outcome, RunOutcome::failed);
        ASSERT_TRUE(report.error);
        EXPECT_TRUE(example.expected(*report.error)) << report.error->code();
        EXPECT_EQ(report.attempts, 1);
        EXPECT_EQ(report.lockAssessment, std::nullopt);
        EXPECT_LE(report.startedAt, report.finishedAt);
        EXPECT_EQ(world.onlyRun(repository.id).attemptCount, 1);
        EXPECT_EQ(world.lines(repository.id),
                  std::vector<std::string>{"Backup of “Test destination” failed: " +
                                           report.error->plainEnglishMessage()});
        // A snapshot begun for the attempt is ended, and so removed, whatever restic did.
        const auto calls = backend->calls();
        // Counts the recorded backend calls that begin with the step name. Equal create and remove
        // counts mean every snapshot begun was removed.
        const auto count = [&](const std::string& step) {
            return std::count_if(calls.begin(), calls.end(),
                                 [&](const std::string& call) { return call.starts_with(step); });
        };
        EXPECT_EQ(count("create"), example.snapshotsMade);
        EXPECT_EQ(count("remove"), example.snapshotsMade);
        EXPECT_TRUE(backend->existing().empty());
        EXPECT_FALSE(world.queue->isBusy(repository.id));
    }
}

// A history that refuses writes changes nothing for the run: the report comes back as it
// would otherwise, and the writes that can still be made are made once each.
TEST(BackupEngineTest, AHistoryThatRefusesWritesLeavesTheReportAlone) {
    // refusing names the history tables whose inserts fail. runs and lines are the run records and
    // log lines still expected to be stored.
    struct Case {
        const char* label;
        std::vector<std::string> refusing;
        std::int64_t runs;
        std::size_t lines;
    };
    for (const auto& example : {Case{"refusing run records", {"run"}, 0, 1},
                                Case{"refusing log lines", {"logEntry"}, 1, 0},
                                Case{"refusing both", {"run", "logEntry"}, 0, 0}}) {
        SCOPED_TRACE(example.label);
        EngineWorld world;
        {
            // The triggers are added through a separate connection, closed at the end of the block
            // before the engine runs. Each makes every insert into its table abort.
            SQLite::Database database((world.folder / "history.sqlite").string(),
                                      SQLite::OPEN_READWRITE);
            for (const auto& table : example.refusing) {
                database.exec("CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table +
                              " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
            }
        }
        auto repository = world.destination(world.folder / "repo");
        // Without a password the run fails after one attempt without starting restic, which keeps
        // each case short.
        world.credentials->deleteSecret(SecretKind::repositoryPassword, repository.id);
        const auto report =
            world.engine().backUp(EngineWorld::sourceSet({"/nonexistent"}), repository, true);
        EXPECT_EQ(report.outcome, RunOutcome::failed);
        EXPECT_EQ(report.attempts, 1);
        // A refused run insert leaves the count at zero, while the report above is unchanged.
        EXPECT_EQ(world.history->totalRunCount(), example.runs);
        EXPECT_EQ(world.lines(repository.id).size(), example.lines);
        EXPECT_FALSE(world.queue->isBusy(repository.id));
    }
}

} // namespace
} // namespace stowlark
