// The history queries the health model runs on every refresh, and the opening of the
// database, on a history of 100,000 runs, 20,000 checks, 20,000 drills and 200,000 log
// lines across 10 destinations. The runs, checks and drills of the last 30 days and the
// newest log lines are measured against a raw SQLite read of the same rows through the best
// index, in the same run, and the ratio is printed; every other refresh query should stay
// under a millisecond.

#include "core/history/HistoryQueries.hpp"
#include "core/history/HistoryStore.hpp"

#include "tests/support/LargeHistory.hpp"
#include "tests/support/TestSupport.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>

namespace stowlark {
namespace {

using test::LargeHistory;

const Date windowStart = LargeHistory::now - std::chrono::days(30);

LargeHistory& history() {
    return LargeHistory::shared();
}

const RepositoryID& destination(benchmark::State& state) {
    return history().repositories[static_cast<std::size_t>(state.range(0))];
}

void BM_OpenDatabase(benchmark::State& state) {
    const auto& path = history().path;
    for (auto _ : state) {
        HistoryStore store(path);
        auto* opened = &store;
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(BM_OpenDatabase)->Unit(benchmark::kMillisecond);

void BM_RecentRunsOfAll(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->recentRuns(100, std::nullopt));
    }
}
BENCHMARK(BM_RecentRunsOfAll)->Unit(benchmark::kMillisecond);

// rawRead reads every column of the rows a query selects straight through SQLite's C
// interface, copying nothing: the floor that the store's query is held against. The texts
// bound are the query's parameters in order. Returns the number of rows.
std::int64_t rawRead(sqlite3* database, const char* query,
                     std::initializer_list<std::string> parameters) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, query, -1, &statement, nullptr);
    int index = 1;
    for (const auto& parameter : parameters) {
        sqlite3_bind_text(statement, index++, parameter.c_str(), static_cast<int>(parameter.size()),
                          SQLITE_STATIC);
    }
    const int columns = sqlite3_column_count(statement);
    std::int64_t rows = 0, sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int column = 0; column < columns; ++column) {
            if (sqlite3_column_type(statement, column) == SQLITE_INTEGER) {
                sum += sqlite3_column_int64(statement, column);
            } else {
                const auto* text = sqlite3_column_text(statement, column);
                sum += text ? sqlite3_column_bytes(statement, column) : 0;
            }
        }
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(sum);
    return rows;
}

using test::secondsSince;

// compareWithRaw times the store's query (returning its rows) against the raw read of the
// same rows (returning their count). The two take turns, so that both meet the same load;
// the ratio of their fastest rounds is the one the machine's noise disturbs least. The raw
// connection gets the store's page cache, so that both read from memory alike.
template <typename StoreQuery, typename RawQuery>
void compareWithRaw(benchmark::State& state, StoreQuery&& storeQuery, RawQuery&& rawQuery) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(history().path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(raw, history::cacheSizePragma, nullptr, nullptr, nullptr);
    double fastestStore = 1e9, fastestRaw = 1e9, totalStore = 0, totalRaw = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const auto records = storeQuery();
        const double store = secondsSince(start);
        benchmark::DoNotOptimize(records);
        rows = records.size();
        start = std::chrono::steady_clock::now();
        if (rawQuery(raw) != static_cast<std::int64_t>(rows)) {
            state.SkipWithError("the raw read found other rows");
            break;
        }
        const double reference = secondsSince(start);
        state.SetIterationTime(store);
        fastestStore = std::min(fastestStore, store);
        fastestRaw = std::min(fastestRaw, reference);
        totalStore += store;
        totalRaw += reference;
    }
    sqlite3_close(raw);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["raw_ms"] = fastestRaw * 1e3;
    state.counters["store_ms"] = fastestStore * 1e3;
    state.counters["ratio"] = fastestStore / fastestRaw;
    state.counters["mean_ratio"] = totalStore / totalRaw;
}

void BM_RunsSinceWindowOfAll(benchmark::State& state) {
    const auto since = formatHistoryDate(windowStart);
    compareWithRaw(
        state, [] { return history().store->runs(windowStart, std::nullopt); },
        [&](sqlite3* raw) {
            return rawRead(raw,
                           "SELECT id, repositoryID, sourceSetID, kind, outcome, startedAt, "
                           "finishedAt, snapshotID, bytesProcessed, bytesAdded, filesNew, "
                           "filesChanged, filesUnmodified, omittedItemCount, usedSnapshot, "
                           "errorCode, errorDetail, attemptCount FROM run INDEXED BY "
                           "run_on_finishedAt WHERE finishedAt >= ?1",
                           {since});
        });
}
BENCHMARK(BM_RunsSinceWindowOfAll)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_LastSuccessfulBackup(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->lastSuccessfulBackup(destination(state)));
    }
}
BENCHMARK(BM_LastSuccessfulBackup)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_ConsecutiveFailureCount(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->consecutiveFailureCount(destination(state)));
    }
}
BENCHMARK(BM_ConsecutiveFailureCount)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_LastStructureCheck(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            history().store->lastVerification(RunKind::structureCheck, destination(state)));
    }
}
BENCHMARK(BM_LastStructureCheck)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_LastDataCheck(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            history().store->lastVerification(RunKind::dataCheck, destination(state)));
    }
}
BENCHMARK(BM_LastDataCheck)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_LastDrill(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->lastDrill(destination(state)));
    }
}
BENCHMARK(BM_LastDrill)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_VerificationsSinceWindow(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->verifications(windowStart, destination(state)));
    }
}
BENCHMARK(BM_VerificationsSinceWindow)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_VerificationsSinceWindowOfAll(benchmark::State& state) {
    const auto since = formatHistoryDate(windowStart);
    compareWithRaw(
        state, [] { return history().store->verifications(windowStart, std::nullopt); },
        [&](sqlite3* raw) {
            return rawRead(raw,
                           "SELECT id, repositoryID, kind, startedAt, finishedAt, errorCount, "
                           "brokenPacks, dataSubset, passed FROM verification INDEXED BY "
                           "verification_on_finishedAt_covering WHERE finishedAt >= ?1 "
                           "ORDER BY finishedAt DESC",
                           {since});
        });
}
BENCHMARK(BM_VerificationsSinceWindowOfAll)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

void BM_DrillsSinceWindow(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->drills(windowStart, destination(state)));
    }
}
BENCHMARK(BM_DrillsSinceWindow)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_DrillsSinceWindowOfAll(benchmark::State& state) {
    const auto since = formatHistoryDate(windowStart);
    compareWithRaw(
        state, [] { return history().store->drills(windowStart, std::nullopt); },
        [&](sqlite3* raw) {
            return rawRead(
                raw,
                "SELECT id, repositoryID, snapshotID, startedAt, finishedAt, "
                "filesTested, filesMatched, filesNoLongerOnDisk, filesMismatched, "
                "bytesVerified, passed, failureDetail FROM drill INDEXED BY "
                "drill_on_finishedAt_covering WHERE finishedAt >= ?1 ORDER BY finishedAt DESC",
                {since});
        });
}
BENCHMARK(BM_DrillsSinceWindowOfAll)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

void BM_LastRunOfKind(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->lastRun(RunKind::restore, destination(state)));
    }
}
BENCHMARK(BM_LastRunOfKind)->Arg(3)->Unit(benchmark::kMillisecond);

// The history screen and the log screen, read when they are shown.
void BM_RecentRunsOfOne(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->recentRuns(30, destination(state)));
    }
}
BENCHMARK(BM_RecentRunsOfOne)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_VerificationsOfOne(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->verifications(destination(state), 24));
    }
}
BENCHMARK(BM_VerificationsOfOne)->Arg(3)->Unit(benchmark::kMillisecond);

// The newest 1,000 log lines from a level up; the raw read walks the index of the level
// asked for, or the time index when every level is admitted.
void BM_LogEntries(benchmark::State& state) {
    const auto level = allLogLevels[static_cast<std::size_t>(state.range(0))];
    compareWithRaw(
        state, [&] { return history().store->logEntries(std::nullopt, level, 1000); },
        [&](sqlite3* raw) {
            if (level == allLogLevels.front()) {
                return rawRead(raw,
                               "SELECT id, at, level, category, message, repositoryID FROM "
                               "logEntry INDEXED BY logEntry_on_at ORDER BY at DESC LIMIT 1000",
                               {});
            }
            return rawRead(raw,
                           "SELECT id, at, level, category, message, repositoryID FROM "
                           "logEntry INDEXED BY logEntry_on_level_at WHERE level = ?1 "
                           "ORDER BY at DESC LIMIT 1000",
                           {std::string(rawValue(level))});
        });
}
BENCHMARK(BM_LogEntries)
    ->Arg(0)
    ->Arg(3)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace stowlark
