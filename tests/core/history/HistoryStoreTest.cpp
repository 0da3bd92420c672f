/*
 * Exercises HistoryStore on a database file or in memory, comparing each query's selection and
 * order with the same filter and sort done in memory. One fixture records a few hundred runs,
 * checks, drills and log lines over three destinations. Standalone tests build small in-memory
 * stores for failure counts, last successes and failures, duplicate ids, millisecond storage,
 * reassigning and pruning. The file tests cover what only a real file shows: owner-only modes,
 * close-on-exec descriptors, migrations from older schemas, rows that cannot be read, statements
 * that must not keep a read snapshot, locks shared by the connections of one process, and damaged
 * files.
 */
#include "core/history/HistoryStore.hpp"

#include "tests/support/HistoryBuilder.hpp"
#include "tests/support/TestSupport.hpp"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

namespace stowlark {
namespace {

using namespace std::chrono;
using test::HistoryBuilder;

const Date base = dateFromUnixSeconds(1'700'000'000);

// Builds the answer a query should give. It keeps the records that keep accepts, sorts them by key
// with the largest first, and cuts the result to limit: keys 3, 9, 5 with limit 2 give 9, 5.
// std::sort is not stable, so this matches the store only when keys are distinct, which the
// fixture's data ensures.
template <typename Record, typename Keep, typename Key>
std::vector<Record> expected(const std::vector<Record>& all, Keep keep, Key key,
                             std::size_t limit = SIZE_MAX) {
    std::vector<Record> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), keep);
    std::sort(out.begin(), out.end(),
              [&](const auto& a, const auto& b) { return key(a) > key(b); });
    out.resize(std::min(out.size(), limit));
    return out;
}

// Turns a newest-first list into what a "last" query returns, nullopt when nothing matched, so
// empty results are compared as well.
template <typename Record> std::optional<Record> first(std::vector<Record> records) {
    if (records.empty()) {
        return std::nullopt;
    }
    return records.front();
}

// Run lists are ordered by start; checks, drills and every "last" read are ordered by finish.
const auto byStart = [](const auto& r) { return r.startedAt; };
const auto byFinish = [](const auto& r) { return r.finishedAt; };

// A few hundred rows over three destinations, every kind and outcome, with finish times
// whose order differs from the start times' order, and no two equal times.
class HistoryStoreQueryTest : public ::testing::Test {
protected:
    // Each hour from base holds one row, and destinations take turns. For example, run 1 starts at
    // base+1h+1s and finishes 97 min later, while run 5 starts at base+5h+2s and finishes at once,
    // before run 2 (base+2h+2s+194 min). Every finish differs, because its millisecond part is i
    // itself.
    void SetUp() override {
        for (int i = 0; i < 360; ++i) {
            const auto& repository = repositories[i % 3];
            const auto started = base + hours(i) + seconds(i % 3);
            const auto finished = started + minutes(97 * (i % 5)) + milliseconds(i);
            // Every fourth row is a restore; no run has a check kind, so lastRun of dataCheck must
            // give nullopt.
            const auto kind = i % 4 == 3 ? RunKind::restore : RunKind::backup;
            // i/3 keeps one outcome for the three consecutive rows, one per destination, so every
            // destination sees every outcome.
            runs.push_back(HistoryBuilder::run(repository, kind,
                                               allRunOutcomes[(i / 3) % allRunOutcomes.size()],
                                               started, finished));
            // One check and one drill per four runs, dated at the run's finish (the drill 7 s
            // later), so their finish times are distinct too.
            if (i % 4 == 0) {
                checks.push_back(HistoryBuilder::check(
                    repository, i % 8 == 0 ? RunKind::dataCheck : RunKind::structureCheck, finished,
                    i % 3 != 0));
                drills.push_back(HistoryBuilder::drill(repository, finished + seconds(7)));
            }
            // Log times are start + i seconds, distinct because the starts are an hour apart, and
            // the four levels take turns.
            logs.push_back(HistoryBuilder::logEntry(allLogLevels[i % 4], started + seconds(i)));
        }
        // Rows are written grouped by type and not in time order, so any order the queries return
        // must come from their sorting.
        for (const auto& r : runs) {
            store.record(r);
        }
        for (const auto& c : checks) {
            store.record(c);
        }
        for (const auto& d : drills) {
            store.record(d);
        }
        for (const auto& l : logs) {
            store.record(l);
        }
    }

    // Matches any record type by comparing its repositoryID text with the destination's
    // description.
    auto of(const RepositoryID& repository) const {
        return [id = repository.description()](const auto& r) { return r.repositoryID == id; };
    }

    test::TemporaryFolder folder;
    HistoryStore store{folder / "history.sqlite"};
    std::vector<RepositoryID> repositories{RepositoryID::random(), RepositoryID::random(),
                                           RepositoryID::random()};
    std::vector<RunRecord> runs;
    std::vector<VerificationRecord> checks;
    std::vector<DrillRecord> drills;
    std::vector<LogEntry> logs;
};

TEST_F(HistoryStoreQueryTest, RecentRunsAreNewestStartFirst) {
    const auto all = [](const auto&) { return true; };
    EXPECT_EQ(store.recentRuns(100, std::nullopt), expected(runs, all, byStart, 100));
    EXPECT_EQ(store.recentRuns(30, repositories[1]),
              expected(runs, of(repositories[1]), byStart, 30));
    // A limit of zero gives an empty list rather than all rows.
    EXPECT_TRUE(store.recentRuns(0, std::nullopt).empty());
    EXPECT_EQ(store.totalRunCount(), 360);
}

TEST_F(HistoryStoreQueryTest, SinceQueriesSelectByFinishTime) {
    // The cutoff is a row's own finish, so that row must be included.
    const auto since = runs[200].finishedAt;
    const auto finishedSince = [&](const auto& r) { return r.finishedAt >= since; };
    EXPECT_EQ(store.runs(since, std::nullopt), expected(runs, finishedSince, byStart));
    const auto ofOne = [&](const auto& r) { return finishedSince(r) && of(repositories[2])(r); };
    EXPECT_EQ(store.runs(since, repositories[2]), expected(runs, ofOne, byStart));
    EXPECT_EQ(store.verifications(since, repositories[2]), expected(checks, ofOne, byFinish));
    EXPECT_EQ(store.verifications(since, std::nullopt), expected(checks, finishedSince, byFinish));
    EXPECT_EQ(store.drills(since, repositories[2]), expected(drills, ofOne, byFinish));
    EXPECT_EQ(store.drills(since, std::nullopt), expected(drills, finishedSince, byFinish));

    // A run that started before since but finished at or after it is listed.
    const auto listed = store.runs(since, std::nullopt);
    // The fixture's finish order differs from its start order, so such a run exists.
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                            [&](const auto& r) { return r.startedAt < since; }));
}

TEST_F(HistoryStoreQueryTest, LastRecordsOfADestinationAreNewestFinishFirst) {
    for (const auto& repository : repositories) {
        SCOPED_TRACE(repository.description());
        const auto successfulBackup = [&](const RunRecord& r) {
            return of(repository)(r) && r.kind == RunKind::backup && isSuccess(r.outcome);
        };
        EXPECT_EQ(store.lastSuccessfulBackup(repository),
                  first(expected(runs, successfulBackup, byFinish)));
        // dataCheck matches no run and restore matches no check, so these cases check that the
        // "last" reads give nullopt on no match.
        for (const auto kind : {RunKind::backup, RunKind::restore, RunKind::dataCheck}) {
            const auto ofKind = [&](const auto& r) { return of(repository)(r) && r.kind == kind; };
            EXPECT_EQ(store.lastRun(kind, repository), first(expected(runs, ofKind, byFinish)));
            EXPECT_EQ(store.lastVerification(kind, repository),
                      first(expected(checks, ofKind, byFinish)));
        }
        EXPECT_EQ(store.lastDrill(repository), first(expected(drills, of(repository), byFinish)));
        EXPECT_EQ(store.verifications(repository, 24),
                  expected(checks, of(repository), byFinish, 24));
        EXPECT_EQ(store.drills(repository, 5), expected(drills, of(repository), byFinish, 5));
    }
    EXPECT_EQ(store.lastDrill(RepositoryID::random()), std::nullopt);
}

// As of a moment, the last records are those the plain reads give of the rows finished by
// then: a moment that is a row's own finish includes it, and rows after it are left out however
// much newer they are.
TEST_F(HistoryStoreQueryTest, LastRecordsAsOfAMomentAreTheNewestFinishedByThen) {
    // A moment equal to a row's finish must include that row; the earliest moment must give
    // nullopt everywhere; the latest must match the plain reads.
    const struct {
        const char* label;
        Date moment;
    } moments[] = {
        {"a run's own finish", runs[150].finishedAt},
        {"a drill's own finish", drills[40].finishedAt},
        {"between rows", runs[200].finishedAt - milliseconds(1)},
        {"before every row", base - hours(1)},
        {"after every row", base + hours(24 * 365)},
    };
    for (const auto& [label, moment] : moments) {
        SCOPED_TRACE(label);
        // Inclusive at the moment itself, matching the "own finish" cases.
        const auto byThen = [moment](const auto& r) { return r.finishedAt <= moment; };
        for (const auto& repository : repositories) {
            SCOPED_TRACE(repository.description());
            const auto ofOne = [&](const auto& r) { return of(repository)(r) && byThen(r); };
            const auto successfulBackup = [&](const RunRecord& r) {
                return ofOne(r) && r.kind == RunKind::backup && isSuccess(r.outcome);
            };
            EXPECT_EQ(store.lastSuccessfulBackup(repository, moment),
                      first(expected(runs, successfulBackup, byFinish)));
            for (const auto kind : {RunKind::backup, RunKind::restore, RunKind::dataCheck}) {
                const auto ofKind = [&](const auto& r) { return ofOne(r) && r.kind == kind; };
                EXPECT_EQ(store.lastRun(kind, repository, moment),
                          first(expected(runs, ofKind, byFinish)));
                EXPECT_EQ(store.lastVerification(kind, repository, moment),
                          first(expected(checks, ofKind, byFinish)));
            }
            EXPECT_EQ(store.lastDrill(repository, moment),
                      first(expected(drills, ofOne, byFinish)));
        }
    }
}

// A backup dated a day ahead, written before the clock was set back, stays the newest by
// finish; as of the clock, the backup written after it is the last.
TEST(HistoryStoreTest, ABackupDatedAheadIsNotTheLastAsOfTheClock) {
    // This backup starts and finishes a day after base, so as of base nothing has finished yet.
    auto store = HistoryStore::inMemory();
    const auto repository = RepositoryID::random();
    const auto ahead = HistoryBuilder::run(repository, RunKind::backup, RunOutcome::succeeded,
                                           base + hours(24), base + hours(24));
    store.record(ahead);
    EXPECT_EQ(store.lastSuccessfulBackup(repository, base), std::nullopt);
    const auto since = HistoryBuilder::run(repository, RunKind::backup, RunOutcome::succeeded, base,
                                           base + minutes(1));
    store.record(since);
    // Without a moment, the newest finish wins even though that finish lies ahead of the clock.
    EXPECT_EQ(store.lastSuccessfulBackup(repository), ahead);
    // As of base + 2 min, only the backup that finished at base + 1 min counts.
    EXPECT_EQ(store.lastSuccessfulBackup(repository, base + minutes(2)), since);
    EXPECT_EQ(store.lastRun(RunKind::backup, repository, base + minutes(2)), since);
}

// Each level admits itself and every level whose enum value is higher; entries come newest first.
TEST_F(HistoryStoreQueryTest, LogEntriesAtOrAboveTheMinimumLevel) {
    const auto byAt = [](const LogEntry& e) { return e.at; };
    const auto since = logs[100].at;
    for (const auto minimum : allLogLevels) {
        SCOPED_TRACE(rawValue(minimum));
        const auto admitted = [&](const LogEntry& e) {
            return static_cast<int>(e.level) >= static_cast<int>(minimum);
        };
        EXPECT_EQ(store.logEntries(std::nullopt, minimum, 10), expected(logs, admitted, byAt, 10));
        const auto admittedSince = [&](const LogEntry& e) { return admitted(e) && e.at >= since; };
        // A limit of 1000 exceeds the 360 entries, so nothing is cut and only the level and the
        // time select.
        EXPECT_EQ(store.logEntries(since, minimum, 1000), expected(logs, admittedSince, byAt));
    }
}

// The list is newest first. Counting stops at the first backup that is not a failure, whether a
// success or a cancel: F, F, C, F gives 2. The count is capped at 50 even when 60 failures are in
// a row.
TEST(HistoryStoreTest, ConsecutiveFailuresCountFromTheNewestBackup) {
    const auto F = RunOutcome::failed, S = RunOutcome::succeeded, C = RunOutcome::canceled;
    struct Case {
        const char* label;
        std::vector<RunOutcome> newestFirst;
        std::int64_t count;
    } cases[] = {
        {"cancel ends the series", {F, F, C, F}, 2},
        {"success ends the series", {F, S}, 1},
        {"no backups", {}, 0},
        {"newest succeeded", {S, F, F}, 0},
        {"at most fifty", std::vector<RunOutcome>(60, F), 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto store = HistoryStore::inMemory();
        const auto repository = RepositoryID::random();
        for (std::size_t i = 0; i < c.newestFirst.size(); ++i) {
            // Entry i finishes i hours before base, so entry 0 is the newest backup.
            const auto finished = base - hours(i);
            store.record(HistoryBuilder::run(repository, RunKind::backup, c.newestFirst[i],
                                             finished - minutes(1), finished));
        }
        // Newer runs of another kind or destination do not count.
        store.record(HistoryBuilder::run(repository, RunKind::restore, F, base, base + hours(1)));
        store.record(
            HistoryBuilder::run(RepositoryID::random(), RunKind::backup, F, base, base + hours(1)));
        // The restore and the other destination's backup finish at base+1h, newer than every
        // backup counted here, so counting them would change every case.
        EXPECT_EQ(store.consecutiveFailureCount(repository), c.count);
    }
}

// The backup with omissions is the answer although a restore, a failed backup and another
// destination's success all finish after it, 2 s to 4 s after base.
TEST(HistoryStoreTest, LastSuccessfulBackupIgnoresRestoresAndOtherDestinations) {
    auto store = HistoryStore::inMemory();
    const auto repository = RepositoryID::random();
    const auto omissions = HistoryBuilder::run(repository, RunKind::backup,
                                               RunOutcome::succeededWithOmissions, base, base + 1s);
    store.record(HistoryBuilder::run(repository, RunKind::backup, RunOutcome::succeeded, base - 1h,
                                     base - 1h + 1s));
    store.record(omissions);
    store.record(
        HistoryBuilder::run(repository, RunKind::restore, RunOutcome::succeeded, base, base + 2s));
    store.record(
        HistoryBuilder::run(repository, RunKind::backup, RunOutcome::failed, base, base + 3s));
    store.record(HistoryBuilder::run(RepositoryID::random(), RunKind::backup, RunOutcome::succeeded,
                                     base, base + 4s));
    EXPECT_EQ(store.lastSuccessfulBackup(repository), omissions);
}

// The answer must match kind, failed outcome, exact code and destination, and be the newest by
// finish among such rows. Each later row, from 3 s to 7 s, differs in exactly one of these.
TEST(HistoryStoreTest, LastFailureIsTheNewestFailedRunOfTheKindWithTheCode) {
    auto store = HistoryStore::inMemory();
    const auto repository = RepositoryID::random();
    const auto failed = [&](RunKind kind, RunOutcome outcome, std::optional<std::string> code,
                            seconds finish, const RepositoryID& of) {
        auto run = HistoryBuilder::run(of, kind, outcome, base, base + finish);
        run.errorCode = std::move(code);
        store.record(run);
        return run;
    };
    // An empty store gives nullopt, not an error.
    EXPECT_EQ(store.lastFailure(RunKind::restore, "corrupted_pack", repository), std::nullopt);
    failed(RunKind::restore, RunOutcome::failed, "corrupted_pack", 1s, repository);
    const auto damaged =
        failed(RunKind::restore, RunOutcome::failed, "corrupted_pack", 2s, repository);
    // None of these is a newer restore that failed with that code.
    failed(RunKind::restore, RunOutcome::failed, "network_unreachable", 3s, repository);
    failed(RunKind::restore, RunOutcome::failed, std::nullopt, 4s, repository);
    failed(RunKind::restore, RunOutcome::succeeded, "corrupted_pack", 5s, repository);
    failed(RunKind::backup, RunOutcome::failed, "corrupted_pack", 6s, repository);
    failed(RunKind::restore, RunOutcome::failed, "corrupted_pack", 7s, RepositoryID::random());
    EXPECT_EQ(store.lastFailure(RunKind::restore, "corrupted_pack", repository), damaged);
}

// The duplicate differs only in outcome, so the failed insert must leave the stored row unchanged
// rather than replace it.
TEST(HistoryStoreTest, ADuplicateIdIsAPrimaryKeyViolationAndTheFirstRowStays) {
    auto store = HistoryStore::inMemory();
    const auto repository = RepositoryID::random();
    const auto original =
        HistoryBuilder::run(repository, RunKind::backup, RunOutcome::succeeded, base, base + 1s);
    store.record(original);
    auto duplicate = original;
    duplicate.outcome = RunOutcome::failed;
    try {
        store.record(duplicate);
        FAIL() << "the second insert succeeded";
    } catch (const HistoryDatabaseError& error) {
        EXPECT_EQ(error.kind(), HistoryDatabaseError::Kind::database);
        EXPECT_EQ(error.extendedResultCode(), 1555); // SQLITE_CONSTRAINT_PRIMARYKEY
    }
    EXPECT_EQ(store.recentRuns(10, std::nullopt), std::vector<RunRecord>{original});
}

// 1500 µs after base is stored as base + 1 ms, so the read record differs from the one written
// while its outcome still reads back as canceled.
TEST(HistoryStoreTest, RecordsReadBackToTheMillisecondAndCanceledAsStored) {
    auto store = HistoryStore::inMemory();
    auto run = HistoryBuilder::run(RepositoryID::random(), RunKind::backup, RunOutcome::canceled,
                                   base + 1500us, base + 2s);
    run.errorDetail = std::nullopt;
    store.record(run);
    const auto read = store.recentRuns(1, std::nullopt).at(0);
    EXPECT_NE(read, run);
    EXPECT_EQ(read.startedAt, base + 1ms);
    EXPECT_EQ(read.outcome, RunOutcome::canceled);
    EXPECT_EQ(read.errorDetail, std::nullopt);
}

// A drill stopped by damaged data keeps that reason: it fails the drill with nothing compared.
TEST(HistoryStoreTest, ADrillThatMetDamageReadsBackAsDamaged) {
    auto store = HistoryStore::inMemory();
    const auto repository = RepositoryID::random();
    // The damaged drill finishes 1 s later, so it is the last drill and leads the window, which is
    // ordered newest finish first.
    auto damaged = HistoryBuilder::drill(repository, base + 1s, false);
    damaged.repositoryDamaged = true;
    store.record(HistoryBuilder::drill(repository, base, false));
    store.record(damaged);
    EXPECT_EQ(store.lastDrill(repository), damaged);
    const auto window = store.drills(base, std::nullopt);
    ASSERT_EQ(window.size(), 2u);
    EXPECT_TRUE(window[0].repositoryDamaged);
    EXPECT_FALSE(window[1].repositoryDamaged);
}

// log stamps its own time. The earlier mark leaves a second of slack, so the check holds even
// though stored times keep only milliseconds.
TEST(HistoryStoreTest, LogRedactsAndKeepsTheDestination) {
    auto store = HistoryStore::inMemory();
    const auto repository = RepositoryID::random();
    const auto before = system_clock::now() - 1s;
    store.log(LogLevel::warning, "schedule", "skipped /home/ann/My Files/a.txt", repository);
    const auto entries = store.logEntries(std::nullopt, LogLevel::debug, 10);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "skipped ‹path:4›.txt");
    EXPECT_EQ(entries[0].category, "schedule");
    EXPECT_EQ(entries[0].repositoryID, repository.description());
    EXPECT_GE(entries[0].at, before);
}

// A destination given a new identifier takes along the rows recorded since it was added; older
// rows under the old identifier, and other destinations' rows, stay where they are.
TEST(HistoryStoreTest, ReassignMovesTheRowsSinceTheStartAndNothingElse) {
    // Each of the four moments gets a run, a check, a drill and a log line: 16 rows. Only the rows
    // of from at since and since + 1h move, two of each type, hence 8.
    auto store = HistoryStore::inMemory();
    const RepositoryID from;
    const auto to = RepositoryID::random();
    const auto other = RepositoryID::random();
    const auto since = base;
    for (const auto& [id, at] : {std::pair{from, since - 1h}, std::pair{from, since},
                                 std::pair{from, since + 1h}, std::pair{other, since + 1h}}) {
        store.record(HistoryBuilder::run(id, RunKind::backup, RunOutcome::succeeded, at, at + 1s));
        // Checks and drills are given a start equal to the run's, so all four row types of one
        // moment fall on the same side of since.
        auto check = HistoryBuilder::check(id, RunKind::structureCheck, at + 1s);
        check.startedAt = at;
        store.record(check);
        auto drill = HistoryBuilder::drill(id, at + 1s);
        drill.startedAt = at;
        store.record(drill);
        store.record(LogEntry(Uuid::random().uuidString(), at, LogLevel::info, "destinations",
                              "line", id.description()));
    }

    EXPECT_EQ(store.reassign(from, to, since), 8);

    // Counts each type for a destination; log lines are counted by their optional repositoryID,
    // since logEntries does not filter by destination.
    const auto count = [&](const RepositoryID& id) {
        const auto log = store.logEntries(std::nullopt, LogLevel::debug, 100);
        return std::array{store.recentRuns(100, id).size(), store.verifications(id, 100).size(),
                          store.drills(id, 100).size(),
                          static_cast<std::size_t>(std::ranges::count(
                              log, std::optional(id.description()), &LogEntry::repositoryID))};
    };
    EXPECT_EQ(count(to), (std::array<std::size_t, 4>{2, 2, 2, 2}));
    EXPECT_EQ(count(from), (std::array<std::size_t, 4>{1, 1, 1, 1}));
    EXPECT_EQ(count(other), (std::array<std::size_t, 4>{1, 1, 1, 1}));
    // The row left under the old identifier is the one from before since.
    EXPECT_EQ(store.recentRuns(100, from).front().startedAt, since - 1h);
}

// Each case fills a fresh store and prunes as of base. prune's result counts deleted runs only;
// log lines are pruned by age alone, while checks and drills at 90 days are never removed.
TEST(HistoryStoreTest, PruneKeepsTheNewestRunsOfEachDestinationAndCountsRunsOnly) {
    const auto now = base;
    const auto old = RepositoryID::random(), recent = RepositoryID::random();
    const auto fill = [&](HistoryStore& store) {
        for (int i = 1; i <= 4; ++i) {
            // Old's four backups finish 30 days plus 1 to 4 hours back.
            const auto finished = now - days(30) - hours(i);
            store.record(HistoryBuilder::run(old, RunKind::backup, RunOutcome::succeeded,
                                             finished - 1min, finished));
        }
        // Recent's backup finishes exactly 10 days back, on the cutoff of the first two cases, and
        // is kept, so the cutoff keeps a row finished exactly at it; its restore is 40 days old.
        store.record(HistoryBuilder::run(recent, RunKind::backup, RunOutcome::succeeded,
                                         now - days(11), now - days(10)));
        store.record(HistoryBuilder::run(recent, RunKind::restore, RunOutcome::failed,
                                         now - days(40), now - days(40)));
        store.record(HistoryBuilder::check(old, RunKind::structureCheck, now - days(90)));
        store.record(HistoryBuilder::drill(old, now - days(90)));
        // The two log lines lie a millisecond apart around the 10-day cutoff: with 10 days one
        // goes, leaving 1.
        store.record(HistoryBuilder::logEntry(LogLevel::error, now - days(10) - 1ms));
        store.record(HistoryBuilder::logEntry(LogLevel::error, now - days(10)));
    };
    struct Case {
        const char* label;
        std::int64_t olderThan, minimumRuns, deleted, left;
        std::size_t logsLeft;
    } cases[] = {
        {"nothing kept back", 10, 0, 5, 1, 1},
        {"three newest of each destination", 10, 3, 1, 5, 1},
        {"cutoff at now", 0, 0, 6, 0, 0},
        {"negative days", -1, 3, 1, 5, 0},
        // A cutoff beyond what a date holds stops at its end; it never wraps around.
        {"retention longer than the clock reaches back", 106'752, 0, 0, 6, 2},
        {"the longest retention", std::numeric_limits<std::int64_t>::max(), 0, 0, 6, 2},
        {"the most negative retention", std::numeric_limits<std::int64_t>::min(), 0, 6, 0, 0},
    };
    // With 10 days and no minimum, old's four and recent's restore go: 5 deleted, 1 left. Keeping
    // 3 per destination spares old's three newest and both of recent's rows: 1 deleted, 5 left.
    // Negative days put the cutoff ahead of now, so only the minimum keeps runs, and both log
    // lines go.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto store = HistoryStore::inMemory();
        fill(store);
        EXPECT_EQ(store.prune(c.olderThan, c.minimumRuns, now), c.deleted);
        EXPECT_EQ(store.totalRunCount(), c.left);
        EXPECT_EQ(store.logEntries(std::nullopt, LogLevel::debug, 10).size(), c.logsLeft);
        EXPECT_TRUE(store.lastVerification(RunKind::structureCheck, old));
        EXPECT_TRUE(store.lastDrill(old));
    }
}

// Permission bits only; 0 when stat fails, so a missing file fails the 0600 comparison instead of
// stopping the test.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 0777;
}

class HistoryStoreFileTest : public ::testing::Test {
protected:
    // With umask 022 a new file would be created 0644, so finding 0600 shows the store sets the
    // modes itself; TearDown restores the mask for later tests.
    void SetUp() override { previousMask = ::umask(022); }
    void TearDown() override { ::umask(previousMask); }

    // execute runs SQL on the file the way another program would.
    void execute(const std::string& sql) {
        // A separate connection, opened and closed per call, so the store's own connection is not
        // involved.
        SQLite::Database database(path.string(), SQLite::OPEN_READWRITE);
        database.exec(sql);
    }

    mode_t previousMask = 0;
    test::TemporaryFolder folder;
    // Neither folder exists yet, so the store must create both.
    std::filesystem::path path = folder / "new/Stowlark/history.sqlite";
};

TEST_F(HistoryStoreFileTest, DatabaseAndJournalFilesAreOwnerOnlyFromTheStart) {
    {
        HistoryStore store(path);
        store.log(LogLevel::info, "test", "written through the journal");
        // After one write in write-ahead-log mode, the main file, -wal and -shm must all exist and
        // all be 0600.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            SCOPED_TRACE(suffix);
            const auto file = path.string() + suffix;
            ASSERT_TRUE(std::filesystem::exists(file));
            EXPECT_EQ(modeOf(file), 0600u);
        }
    }
    // An older database that others could read is narrowed with its journal files.
    ::chmod(path.c_str(), 0644);
    // Recreates the -shm file readable by others, as an older run might have left it.
    test::writeFile(path.string() + "-shm", "");
    ::chmod((path.string() + "-shm").c_str(), 0644);
    HistoryStore reopened(path);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(path.string() + "-shm"), 0600u);
    EXPECT_EQ(reopened.logEntries(std::nullopt, LogLevel::debug, 10).size(), 1u);
}

TEST_F(HistoryStoreFileTest, EveryDescriptorOfTheDatabaseIsCloseOnExec) {
    HistoryStore store(path);
    store.log(LogLevel::info, "test", "open the journal files");
    int seen = 0;
    // Each /proc/self/fd entry links to the file it has open; a prefix match on the database path
    // also catches the -wal and -shm files.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (error || target.string().rfind(path.string(), 0) != 0) {
            continue;
        }
        ++seen;
        const int fd = std::stoi(entry.path().filename().string());
        SCOPED_TRACE(target.string());
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
    // At least the database, its log and its shared-memory file must have been found, or the loop
    // checked nothing.
    EXPECT_GE(seen, 3);
}

TEST_F(HistoryStoreFileTest, ReopeningRunsTheMigrationOnce) {
    HistoryStore(path).log(LogLevel::info, "test", "kept");
    HistoryStore reopened(path);
    EXPECT_EQ(reopened.logEntries(std::nullopt, LogLevel::debug, 10).size(), 1u);
    SQLite::Database database(path.string());
    // Each migration identifier appears once in order, so reopening did not record any migration a
    // second time.
    EXPECT_EQ(database.execAndGet("SELECT group_concat(identifier) FROM migration").getString(),
              "v1,v2,v3,v4,v5,v6,v7");
}

// A database that an earlier version left behind, its history in it, is brought to the
// current indexes and tables once, keeps every row, and reads them in the same order as before.
TEST_F(HistoryStoreFileTest, AnOlderDatabaseGetsTheNewIndexesOnce) {
    // Each undo script returns the schema to what it was before one migration and removes that
    // migration's row, so the store must apply it again on reopening.
    const std::string undoV7 = "DROP TABLE openRun; DELETE FROM migration WHERE identifier = 'v7';";
    // SQLite does not drop a column that an index uses, so the covering index is dropped first and
    // then rebuilt without the column.
    const std::string undoV6 =
        "DROP INDEX drill_on_finishedAt_covering; "
        "ALTER TABLE drill DROP COLUMN filesChangedSinceBackup; "
        "CREATE INDEX drill_on_finishedAt_covering ON drill(finishedAt, id, repositoryID, "
        "snapshotID, startedAt, filesTested, filesMatched, filesNoLongerOnDisk, filesMismatched, "
        "bytesVerified, passed, failureDetail, repositoryDamaged); "
        "DELETE FROM migration WHERE identifier = 'v6';";
    const std::string undoV5 =
        "DROP INDEX run_on_repositoryID_kind_finishedAt_succeeded; "
        "DROP INDEX run_on_repositoryID_kind_errorCode_finishedAt_failed; "
        "DROP INDEX verification_on_repositoryID_kind_finishedAt_damaged; "
        "DROP INDEX verification_on_repositoryID_kind_dataSubset_finishedAt; "
        "DELETE FROM migration WHERE identifier = 'v5';";
    const std::string undoV4 =
        "DROP INDEX drill_on_finishedAt_covering; ALTER TABLE drill DROP COLUMN repositoryDamaged; "
        "CREATE INDEX drill_on_finishedAt_covering ON drill(finishedAt, id, repositoryID, "
        "snapshotID, startedAt, filesTested, filesMatched, filesNoLongerOnDisk, filesMismatched, "
        "bytesVerified, passed, failureDetail); "
        "DELETE FROM migration WHERE identifier = 'v4';";
    const std::string undoV3 =
        "DROP INDEX verification_on_finishedAt_covering; DROP INDEX drill_on_finishedAt_covering; "
        "CREATE INDEX verification_on_finishedAt ON verification(finishedAt); "
        "CREATE INDEX drill_on_finishedAt ON drill(finishedAt); "
        "DELETE FROM migration WHERE identifier = 'v3';";
    const std::string undoV2 =
        "DROP INDEX verification_on_finishedAt; DROP INDEX drill_on_finishedAt; "
        "DROP INDEX logEntry_on_level_at; DELETE FROM migration WHERE identifier = 'v2';";
    // Undo scripts are applied newest first, so each case leaves a database as the named version
    // would have.
    const struct {
        const char* left;
        std::string undo;
    } cases[] = {{"by the first version", undoV7 + undoV6 + undoV5 + undoV4 + undoV3 + undoV2},
                 {"by the second version", undoV7 + undoV6 + undoV5 + undoV4 + undoV3},
                 {"by the third version", undoV7 + undoV6 + undoV5 + undoV4},
                 {"by the fourth version", undoV7 + undoV6 + undoV5},
                 {"by the fifth version", undoV7 + undoV6},
                 {"by the sixth version", undoV7}};
    const auto repository = RepositoryID::random();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        // Starts each case from a new file, so no case sees an earlier case's schema.
        std::filesystem::remove_all(path.parent_path());
        std::vector<VerificationRecord> checks;
        std::vector<DrillRecord> drills;
        std::vector<RunRecord> runs;
        {
            HistoryStore store(path);
            // Three runs take the first three outcomes, checks and drills are dated an hour apart,
            // and the middle drill is built with false.
            for (int i = 0; i < 3; ++i) {
                runs.push_back(HistoryBuilder::run(
                    repository, RunKind::backup, allRunOutcomes[static_cast<std::size_t>(i)],
                    base + std::chrono::hours(i), base + std::chrono::hours(i)));
                store.record(runs.back());
                checks.push_back(HistoryBuilder::check(repository, RunKind::dataCheck,
                                                       base + std::chrono::hours(i)));
                drills.push_back(
                    HistoryBuilder::drill(repository, base + std::chrono::hours(i), i != 1));
                store.record(checks.back());
                store.record(drills.back());
            }
            store.log(LogLevel::error, "test", "kept");
        }
        execute(c.undo);

        HistoryStore reopened(path);
        std::reverse(checks.begin(), checks.end());
        std::reverse(drills.begin(), drills.end());
        // Checks at base, base+1h and base+2h, read from base+1h, give the two newest; the
        // reversed list without its last element is that answer.
        EXPECT_EQ(reopened.verifications(base + std::chrono::hours(1), std::nullopt),
                  std::vector(checks.begin(), checks.end() - 1));
        EXPECT_EQ(reopened.drills(base, std::nullopt), drills);
        std::reverse(runs.begin(), runs.end());
        EXPECT_EQ(reopened.recentRuns(10, repository), runs);
        EXPECT_EQ(reopened.consecutiveFailureCount(repository), 1);
        // After the open-run table is recreated it is empty, so there is nothing open and nothing
        // to close.
        EXPECT_TRUE(reopened.openRuns().empty());
        EXPECT_TRUE(reopened.closeInterruptedRuns().empty());
        EXPECT_EQ(reopened.logEntries(std::nullopt, LogLevel::error, 10).size(), 1u);
        SQLite::Database database(path.string());
        // The plain finish indexes must be gone and only the covering ones present, alongside the
        // log level index.
        EXPECT_EQ(database
                      .execAndGet("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master "
                                  "WHERE name IN ('verification_on_finishedAt', "
                                  "'drill_on_finishedAt', 'verification_on_finishedAt_covering', "
                                  "'drill_on_finishedAt_covering', 'logEntry_on_level_at') "
                                  "ORDER BY name)")
                      .getString(),
                  "drill_on_finishedAt_covering,logEntry_on_level_at,"
                  "verification_on_finishedAt_covering");
        EXPECT_EQ(database
                      .execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE name IN ("
                                  "'run_on_repositoryID_kind_finishedAt_succeeded', "
                                  "'run_on_repositoryID_kind_errorCode_finishedAt_failed', "
                                  "'verification_on_repositoryID_kind_finishedAt_damaged', "
                                  "'verification_on_repositoryID_kind_dataSubset_finishedAt')")
                      .getInt64(),
                  4);
        EXPECT_EQ(database
                      .execAndGet("SELECT group_concat(identifier) FROM (SELECT identifier FROM "
                                  "migration ORDER BY identifier)")
                      .getString(),
                  "v1,v2,v3,v4,v5,v6,v7");
        // The rebuilt drill index must cover both columns that later migrations added.
        EXPECT_EQ(database
                      .execAndGet("SELECT COUNT(*) FROM pragma_index_info("
                                  "'drill_on_finishedAt_covering') WHERE name IN "
                                  "('repositoryDamaged', 'filesChangedSinceBackup')")
                      .getInt64(),
                  2);
    }
}

TEST_F(HistoryStoreFileTest, AnUnreadableRowFailsTheWholeQuery) {
    HistoryStore store(path);
    const auto repository = RepositoryID::random();
    store.record(
        HistoryBuilder::run(repository, RunKind::backup, RunOutcome::succeeded, base, base + 1s));
    store.record(
        HistoryBuilder::run(repository, RunKind::backup, RunOutcome::canceled, base, base + 2s));
    // Changes only the cancelled run to the other spelling; the store's row decoding rejects that
    // spelling, so the query fails as a whole rather than skipping the row.
    execute("UPDATE run SET outcome = 'canceled' WHERE outcome = 'cancelled'");
    try {
        store.recentRuns(10, std::nullopt);
        FAIL() << "the query returned";
    } catch (const HistoryDatabaseError& error) {
        EXPECT_EQ(error.kind(), HistoryDatabaseError::Kind::rowDecoding);
    }
    // The failure count reads the same rows and fails in the same way.
    EXPECT_THROW(store.consecutiveFailureCount(repository), HistoryDatabaseError);
}

// The clock holds dates from about 1678 to 2262; a stored date outside them would otherwise
// wrap around to another date.
TEST_F(HistoryStoreFileTest, ADateTheClockCannotHoldMakesItsRowUnreadable) {
    HistoryStore store(path);
    const auto repository = RepositoryID::random();
    store.record(
        HistoryBuilder::run(repository, RunKind::backup, RunOutcome::succeeded, base, base + 1s));
    // Two dates far outside the clock's range, then the first millisecond past each end of that
    // range.
    for (const char* stored : {"2300-01-01 00:00:00.000", "1600-01-01 00:00:00.000",
                               "1677-09-21 00:12:43.145", "2262-04-11 23:47:16.855"}) {
        SCOPED_TRACE(stored);
        execute(fmt::format("UPDATE run SET finishedAt = '{}'", stored));
        try {
            store.lastRun(RunKind::backup, repository);
            FAIL() << "the query returned";
        } catch (const HistoryDatabaseError& error) {
            EXPECT_EQ(error.kind(), HistoryDatabaseError::Kind::rowDecoding);
        }
    }
    // The last millisecond the clock holds still reads back.
    execute("UPDATE run SET finishedAt = '2262-04-11 23:47:16.854'");
    EXPECT_TRUE(store.lastRun(RunKind::backup, repository));
}

// The store keeps its statements prepared between reads: a read that ends before its last
// row, by a break, by its reader's exception or by a row it cannot read, must not leave its
// statement holding a snapshot of the database, or later reads on the connection would not
// see what another connection wrote since.
TEST_F(HistoryStoreFileTest, AReadEndedEarlySeesWhatAnotherConnectionWritesLater) {
    // Each case fills a fresh file with 20 backups, the newest failed, ends one read early, and
    // then has another connection write a newer failed backup. The store must then count 21 runs,
    // 2 consecutive failures and the new run as newest.
    struct Case {
        const char* name;
        std::function<void(const HistoryStore&, const RepositoryID&)> endEarly;
    };
    const Case cases[] = {
        {"a count of failures stops at the first success",
         [](const HistoryStore& store, const RepositoryID& repository) {
             // The newest row fails and the next succeeds, so the count is 1 after reading two of
             // the 20 rows.
             EXPECT_EQ(store.consecutiveFailureCount(repository), 1);
         }},
        {"the outline's reader stops with an exception",
         [](const HistoryStore& store, const RepositoryID&) {
             struct Enough {};
             // The reader throws on the first outline, so the statement stops after its first row.
             EXPECT_THROW(
                 store.outlineRuns(base - days(1), [](const RunOutline&) { throw Enough{}; }),
                 Enough);
         }},
        {"a row cannot be read",
         [this](const HistoryStore& store, const RepositoryID& repository) {
             // Breaks the newest row, which both queries reach first, then puts its kind back so
             // the reads after the case can succeed.
             execute("UPDATE run SET kind = 'unheard-of' WHERE finishedAt = (SELECT "
                     "MAX(finishedAt) FROM run)");
             EXPECT_THROW(store.recentRuns(100, std::nullopt), HistoryDatabaseError);
             EXPECT_THROW(store.runs(base - days(1), repository), HistoryDatabaseError);
             execute("UPDATE run SET kind = 'backup' WHERE kind = 'unheard-of'");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path.parent_path());
        HistoryStore store(path);
        const auto repository = RepositoryID::random();
        for (int i = 0; i < 20; ++i) {
            store.record(HistoryBuilder::run(repository, RunKind::backup,
                                             i == 19 ? RunOutcome::failed : RunOutcome::succeeded,
                                             base + minutes(i), base + minutes(i) + 1s));
        }
        c.endEarly(store, repository);
        const auto later = HistoryBuilder::run(repository, RunKind::backup, RunOutcome::failed,
                                               base + hours(1), base + hours(1) + 1s);
        // A second store on the same file stands in for another connection.
        HistoryStore(path).record(later);
        EXPECT_EQ(store.totalRunCount(), 21);
        EXPECT_EQ(store.consecutiveFailureCount(repository), 2);
        const auto newest = store.recentRuns(1, std::nullopt);
        ASSERT_EQ(newest.size(), 1U);
        EXPECT_EQ(newest.front().id, later.id);
    }
}

/// HistoryWriter is a child process that writes runs through two connections of one
/// history, as the application does with its shared one and its refreshes' own, and opens a
/// third for a moment before each write, as each reading does. Each round it writes one run
/// and says so on a pipe, then waits to be told that the run was read; after the last it waits
/// to be killed.
class HistoryWriter {
public:
    // Forks a child that writes through its own stores. Close-on-exec pipes carry one byte each
    // way per round. PR_SET_PDEATHSIG kills the child if the test process dies, and _exit keeps
    // the child from running the parent's destructors and exit handlers.
    HistoryWriter(const std::filesystem::path& path, const std::vector<RunRecord>& runs) {
        int toParent[2];
        int toChild[2];
        // Both pipes must exist before the fork, so each process can keep its own ends.
        if (::pipe2(toParent, O_CLOEXEC) != 0 || ::pipe2(toChild, O_CLOEXEC) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::_exit(writeRuns(path, runs, toParent[1], toChild[0]));
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        // Closing the child's ends in the parent means a read returns end of file once the child
        // exits, rather than waiting forever.
        written_ = toParent[0];
        read_ = toChild[1];
    }
    // Kills the child before closing the pipes, so it never waits on a pipe no one reads.
    ~HistoryWriter() {
        kill();
        ::close(written_);
        ::close(read_);
    }
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    pid_t pid() const { return pid_; }
    /// waitForWrite is true once the next run is written, false when the writer failed.
    bool waitForWrite() {
        char done = 0;
        // A read of 0 bytes is end of file: the child has exited.
        return ::read(written_, &done, 1) == 1;
    }
    void tellRead() { ASSERT_EQ(::write(read_, "r", 1), 1); }
    // Calling it again does nothing, because pid_ becomes -1 once the child is reaped.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    // Returns only on failure, with 1; on success it waits in pause until killed.
    static int writeRuns(const std::filesystem::path& path, const std::vector<RunRecord>& runs,
                         int written, int read) {
        try {
            HistoryStore shared(path);
            HistoryStore refreshes(path);
            // Before each write a third store opens and closes the file. Even-numbered runs then
            // go through shared and odd-numbered ones through refreshes.
            for (std::size_t i = 0; i < runs.size(); ++i) {
                HistoryStore(path).totalRunCount();
                (i % 2 == 0 ? shared : refreshes).record(runs[i]);
                char answer = 0;
                // Reports the write and then blocks until the parent has read it, so each round is
                // checked before the next write.
                if (::write(written, "w", 1) != 1 || ::read(read, &answer, 1) != 1) {
                    return 1;
                }
            }
            ::pause();
        } catch (const std::exception&) {
        }
        return 1;
    }

    // pid_ is -1 once the child has been reaped; written_ and read_ are the parent's ends of the
    // two pipes.
    pid_t pid_ = -1;
    int written_ = -1;
    int read_ = -1;
};

// deletedFilesOf lists the files that process holds open though they have been unlinked.
std::vector<std::string> deletedFilesOf(pid_t process) {
    // On Linux, the /proc link to a file that was unlinked while open ends in " (deleted)".
    std::vector<std::string> deleted;
    const auto fds = std::filesystem::path("/proc") / std::to_string(process) / "fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds)) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.ends_with(" (deleted)")) {
            deleted.push_back(target);
        }
    }
    return deleted;
}

// SQLite's connections of one process share their POSIX locks on the file, and closing any
// descriptor of it drops them all: a store that opened and closed the file itself would leave
// the connections already open without locks, and another process that read the history would
// then take it for unused when it closed, delete its write-ahead log, and leave every later
// write in a file no one else sees.
TEST_F(HistoryStoreFileTest, AnotherProcessSeesEveryWriteOfTwoConnectionsEvenAfterAKill) {
    const auto repository = RepositoryID::random();
    std::vector<RunRecord> runs;
    for (int i = 0; i < 4; ++i) {
        runs.push_back(HistoryBuilder::run(repository, RunKind::backup, RunOutcome::succeeded,
                                           base + minutes(i), base + minutes(i) + 1s));
    }
    // Opens and closes a connection of its own, as another process reading the history would,
    // which is the close that could delete the log.
    const auto runCount = [&] {
        SQLite::Database reader(path.string(), SQLite::OPEN_READWRITE);
        return reader.execAndGet("SELECT COUNT(*) FROM run").getInt64();
    };
    HistoryWriter writer(path, runs);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(writer.waitForWrite());
        EXPECT_EQ(runCount(), static_cast<std::int64_t>(i + 1));
        // A deleted file still held by the writer would be a write-ahead log removed under it, so
        // later writes would be invisible.
        EXPECT_EQ(deletedFilesOf(writer.pid()), std::vector<std::string>());
        writer.tellRead();
    }
    // Killing the writer, rather than letting it close its stores, must still leave all four runs
    // readable.
    writer.kill();
    HistoryStore after(path);
    EXPECT_EQ(after.totalRunCount(), static_cast<std::int64_t>(runs.size()));
}

// log swallows the failed write; the read afterwards shows the table really is gone.
TEST_F(HistoryStoreFileTest, LogReturnsNormallyWhenTheWriteFails) {
    HistoryStore store(path);
    execute("DROP TABLE logEntry");
    store.log(LogLevel::error, "test", "lost");
    EXPECT_THROW(store.logEntries(std::nullopt, LogLevel::debug, 10), HistoryDatabaseError);
}

TEST_F(HistoryStoreFileTest, FoldersItCreatesAreOwnerOnlyWhateverTheUmask) {
    ::umask(0);
    HistoryStore store(path);
    // With umask 0, the folders the store creates are still 0700.
    EXPECT_EQ(modeOf(path.parent_path()), 0700u);
    EXPECT_EQ(modeOf(path.parent_path().parent_path()), 0700u);
    EXPECT_EQ(modeOf(folder.path()), 0700u) << "an existing folder is left as it is";
}

TEST_F(HistoryStoreFileTest, ABareFileNameIsInTheCurrentFolder) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    // Any exception becomes a test failure, so the working folder is restored even when the store
    // throws.
    try {
        HistoryStore store("history.sqlite");
        store.log(LogLevel::info, "test", "kept");
        EXPECT_EQ(store.logEntries(std::nullopt, LogLevel::debug, 10).size(), 1u);
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::exists(folder / "history.sqlite"));
}

TEST_F(HistoryStoreFileTest, AFolderThatCannotBeMadeIsTheStoresOwnError) {
    // A plain file where the first folder should go makes creating the folders fail.
    test::writeFile(folder / "new", "a file where the folder should be");
    try {
        HistoryStore store(path);
        FAIL() << "opened below a file";
    } catch (const HistoryDatabaseError& error) {
        EXPECT_EQ(error.kind(), HistoryDatabaseError::Kind::fileSystem);
        // The message names the folder that could not be made.
        EXPECT_NE(std::string(error.what()).find("new/Stowlark"), std::string::npos)
            << error.what();
    }
}

// A moved-from store would have no connection left to call; a store is never moved.
TEST(HistoryStoreTest, AStoreCanNeitherBeCopiedNorMoved) {
    static_assert(!std::is_move_constructible_v<HistoryStore>);
    static_assert(!std::is_move_assignable_v<HistoryStore>);
    static_assert(!std::is_copy_constructible_v<HistoryStore>);
    // A factory still hands one out, without a move.
    auto store = HistoryStore::inMemory();
    EXPECT_EQ(store.totalRunCount(), 0);
}

// overwritePage replaces one page of the database file, as a failing disk or a stray write
// might, by the bytes that `page` makes of an empty page.
template <typename Page>
void overwritePage(const std::filesystem::path& path, const char* object, Page page) {
    std::int64_t pageSize = 0, number = 0;
    {
        SQLite::Database database(path.string());
        pageSize = database.execAndGet("PRAGMA page_size").getInt64();
        // Reads the object's root page number through a connection that is closed before the bytes
        // are rewritten.
        SQLite::Statement root(database, "SELECT rootpage FROM sqlite_master WHERE name = ?");
        root.bind(1, object);
        ASSERT_TRUE(root.executeStep()) << object;
        number = root.getColumn(0).getInt64();
    }
    auto bytes = test::readFile(path);
    ASSERT_GE(static_cast<std::int64_t>(bytes.size()), number * pageSize);
    // Pages are numbered from 1, so with 4096-byte pages, page 3 starts at byte 8192.
    bytes.replace(static_cast<std::size_t>((number - 1) * pageSize),
                  static_cast<std::size_t>(pageSize), page(pageSize));
    test::writeFile(path, bytes);
}

// emptyLeaf is a well-formed b-tree leaf page of the given type with no cells.
std::string emptyLeaf(char type, std::int64_t size) {
    // Bytes 1 to 4 stay zero: no free block and no cells. The caller picks the type byte that
    // matches the kind of object whose page is replaced.
    std::string page(static_cast<std::size_t>(size), '\0');
    page[0] = type;
    // Bytes 5 and 6 hold the start of the cell content big-endian; setting it to the page size
    // leaves the content area empty: 4096 gives 0x10, 0x00.
    page[5] = static_cast<char>((size >> 8) & 0xff);
    page[6] = static_cast<char>(size & 0xff);
    return page;
}

TEST_F(HistoryStoreFileTest, ADamagedDatabaseIsReportedAsDamaged) {
    struct Case {
        const char* label;
        std::function<void()> damage;
    } cases[] = {
        {"bookkeeping pages emptied",
         [&] {
             // The migration table and its index both become well-formed but empty pages.
             overwritePage(path, "migration", [](auto size) { return emptyLeaf(0x0d, size); });
             overwritePage(path, "sqlite_autoindex_migration_1",
                           [](auto size) { return emptyLeaf(0x0a, size); });
         }},
        {"a table's page zeroed",
         [&] {
             // An all-zero page is not a valid b-tree page at all.
             overwritePage(path, "sqlite_autoindex_migration_1", [](auto size) {
                 return std::string(static_cast<std::size_t>(size), '\0');
             });
         }},
        {"not a database at all", [&] { test::writeFile(path, std::string(4096, 'x')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(path.parent_path());
        // Creates the file, with a row written through the log, before each case damages it.
        HistoryStore(path).log(LogLevel::info, "test", "written before the damage");
        {
            // Moves the journal into the main file, so that the damage is all there is.
            SQLite::Database database(path.string(), SQLite::OPEN_READWRITE);
            database.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        // Each case must make opening fail with the damaged kind and its message prefix.
        c.damage();
        try {
            HistoryStore store(path);
            FAIL() << "opened a damaged database";
        } catch (const HistoryDatabaseError& error) {
            EXPECT_EQ(error.kind(), HistoryDatabaseError::Kind::damaged);
            EXPECT_TRUE(std::string(error.what()).starts_with("The history database is damaged"))
                << error.what();
        }
    }
}

} // namespace
} // namespace stowlark
