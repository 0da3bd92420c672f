// The history queries the health model runs on every refresh, and the opening of the
// database, on a history of 100,000 runs, 20,000 checks, 20,000 drills and 200,000 log
// lines across 10 destinations. The runs of the last 30 days are measured against a raw
// SQLite read of the same rows through the best index, in the same run, and the ratio is
// printed; every other refresh query should stay under a millisecond.

#include "core/history/HistoryStore.hpp"

#include "tests/support/LargeHistory.hpp"
#include "tests/support/TestSupport.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>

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

// rawRunsSince reads every column of the runs finished since the window's start straight
// through SQLite's C interface and the finish-time index, copying nothing: the floor that
// the store's query is held against. Returns the number of rows.
std::int64_t rawRunsSince(sqlite3* database, const std::string& since) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database,
                       "SELECT id, repositoryID, sourceSetID, kind, outcome, startedAt, "
                       "finishedAt, snapshotID, bytesProcessed, bytesAdded, filesNew, "
                       "filesChanged, filesUnmodified, omittedItemCount, usedSnapshot, errorCode, "
                       "errorDetail, attemptCount FROM run INDEXED BY run_on_finishedAt "
                       "WHERE finishedAt >= ?1",
                       -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, since.c_str(), static_cast<int>(since.size()), SQLITE_STATIC);
    std::int64_t rows = 0, sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int column = 0; column < 18; ++column) {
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

// The store's query and the raw read take turns, so that both meet the same load; the
// ratio of their fastest rounds is the one the machine's noise disturbs least.
void BM_RunsSinceWindowOfAll(benchmark::State& state) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(history().path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const auto since = formatHistoryDate(windowStart);
    double fastestStore = 1e9, fastestRaw = 1e9, totalStore = 0, totalRaw = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const auto runs = history().store->runs(windowStart, std::nullopt);
        const double store = secondsSince(start);
        benchmark::DoNotOptimize(runs);
        rows = runs.size();
        start = std::chrono::steady_clock::now();
        if (rawRunsSince(raw, since) != static_cast<std::int64_t>(rows)) {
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
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->verifications(windowStart, std::nullopt));
    }
}
BENCHMARK(BM_VerificationsSinceWindowOfAll)->Unit(benchmark::kMillisecond);

void BM_DrillsSinceWindow(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->drills(windowStart, destination(state)));
    }
}
BENCHMARK(BM_DrillsSinceWindow)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_DrillsSinceWindowOfAll(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->drills(windowStart, std::nullopt));
    }
}
BENCHMARK(BM_DrillsSinceWindowOfAll)->Unit(benchmark::kMillisecond);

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

void BM_LogEntries(benchmark::State& state) {
    const auto level = allLogLevels[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        benchmark::DoNotOptimize(history().store->logEntries(std::nullopt, level, 1000));
    }
}
BENCHMARK(BM_LogEntries)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace stowlark
